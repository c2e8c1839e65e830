@ One or more instances of every Thumb and Thumb-2 encoding of ARMv7-M, for the decoder's
@ cross-check with the tool's disassembly.
    .syntax unified
    .thumb
    .text
    .global encodings
    .type encodings, %function
    .p2align 2
encodings:
    @ 16-bit: shifts, add, subtract, move, compare
    movs r0, r1
    lsls r0, r1, #5
    lsrs r2, r3, #32
    asrs r4, r5, #1
    adds r1, r2, r3
    subs r1, r2, r3
    adds r1, r2, #7
    subs r1, r2, #1
    movs r0, #255
    cmp r5, #0
    adds r7, #16
    subs r2, #1
    @ 16-bit data processing
    ands r0, r1
    eors r0, r1
    lsls r0, r1
    lsrs r0, r1
    asrs r0, r1
    adcs r0, r1
    sbcs r0, r1
    rors r0, r1
    tst r0, r1
    rsbs r0, r1, #0
    cmp r0, r1
    cmn r0, r1
    orrs r0, r1
    muls r0, r1, r0
    bics r0, r1
    mvns r0, r1
    @ special data processing, branch and exchange
    add r8, r9
    add r0, sp
    cmp r8, r0
    mov r8, r1
    mov r0, r1
    blx r3
    @ loads and stores
    ldr r2, [pc, #12]
    str r0, [r1, r2]
    strh r0, [r1, r2]
    strb r0, [r1, r2]
    ldrsb r0, [r1, r2]
    ldr r0, [r1, r2]
    ldrh r0, [r1, r2]
    ldrb r0, [r1, r2]
    ldrsh r0, [r1, r2]
    str r0, [r1, #124]
    ldr r0, [r1, #4]
    strb r0, [r1, #31]
    ldrb r0, [r1, #1]
    strh r0, [r1, #62]
    ldrh r0, [r1, #2]
    str r3, [sp, #4]
    ldr r7, [sp, #1020]
    adr r1, 1f
    add r1, sp, #4
    add sp, #508
    sub sp, #8
1:  cbz r0, 2f
    cbnz r7, 2f
    sxth r0, r1
    sxtb r0, r1
    uxth r0, r1
    uxtb r0, r1
    push {r4-r7, lr}
    pop {r4-r7}
    cpsid i
    cpsie if
    rev r0, r1
    rev16 r0, r1
    revsh r0, r1
    bkpt #0xab
    nop
    yield
    wfe
    wfi
    sev
    ite eq
    moveq r0, #1
    movne r0, #2
    itttt gt
    addgt r0, r1
    subgt r0, #1
    movgt r1, r2
    ldrgt r0, [r1]
    stmia r1!, {r0, r2}
    ldmia r1!, {r0, r2}
    ldmia r1, {r0, r1}
2:  beq 1b
    ble 3f
    svc #5
    b 1b
    @ 32-bit data processing, modified immediate
3:  mov.w r0, #1
    movs.w r0, #0x80000000
    mvn r2, #0xff00
    tst r1, #0xff
    teq r1, #0xff000000
    cmn r1, #0x00ff00ff
    cmp.w r0, #0
    and r2, r1, #0xff
    bic r2, r1, #1
    orr r2, r1, #0xab00ab00
    orn r2, r1, #1
    eors r2, r1, #0xabababab
    add.w r0, r1, #1
    adc r0, r1, #1
    sbc r0, r1, #1
    subs.w r0, r1, #0x3fc
    rsb r0, r1, #0
    @ plain binary immediate
    addw r0, r1, #4095
    subw r1, r2, #5
    adr.w r0, 4f
    movw r0, #0x1234
    movt r0, #0xffff
    ssat r0, #8, r1, lsl #4
    ssat r0, #8, r1, asr #3
    usat r0, #7, r1
    sbfx r0, r1, #4, #8
    ubfx r0, r1, #0, #32
    bfi r0, r1, #8, #4
    bfc r0, #0, #32
    @ branches and miscellaneous control
4:  bl encodings
    b.w encodings
    beq.w encodings
    msr primask, r0
    msr basepri, r1
    msr control, r2
    mrs r0, psp
    mrs r1, ipsr
    nop.w
    yield.w
    wfe.w
    wfi.w
    sev.w
    dbg #5
    clrex
    dsb sy
    dmb ish
    isb sy
    @ load/store single, 32-bit
    ldr r4, [sp], #4
    ldr.w r0, [pc, #-8]
    ldr.w r0, [pc, #8]
    ldrbt r0, [r1, #1]
    ldrht r0, [r1, #2]
    ldrt r0, [r1, #4]
    ldrsbt r0, [r1, #1]
    ldrsht r0, [r1, #2]
    strt r1, [r0, #4]
    strbt r1, [r0, #4]
    strht r1, [r0, #4]
    str r4, [sp, #-4]!
    ldr.w r0, [r1, #4095]
    ldrb.w r0, [r1, #1]
    ldrh.w r0, [r1, #2]
    ldrsb.w r0, [r1, #1]
    ldrsh.w r0, [r1, #2]
    strb.w r0, [r1, #1]
    strh.w r0, [r1, #2]
    str.w r0, [r1, #4]
    ldr.w r0, [r1, r2, lsl #2]
    ldrb.w r0, [r1, r2]
    strh.w r0, [r1, r2, lsl #1]
    ldrsh r0, [r1, #-2]
    ldrsb r0, [r1, #255]!
    ldrb r0, [r1], #-1
    pld [r0, #4]
    pld [r0, #-4]
    pld [r0, r1, lsl #2]
    pli [r1, #8]
    ldrb.w r0, [pc, #16]
    @ load/store multiple
    push.w {r4, r8, lr}
    pop.w {r4, r8, pc}
    stmia.w r0!, {r1, r2}
    ldmia.w r0, {r1, r2}
    stmdb r0!, {r1, r2}
    ldmdb r0, {r1, r2, r3}
    @ exclusive, dual, table branch
    ldrex r0, [r1, #4]
    strex r2, r0, [r1]
    ldrexb r0, [r1]
    ldrexh r0, [r1]
    strexb r2, r0, [r1]
    strexh r2, r0, [r1]
    tbb [r0, r1]
    tbh [r0, r1, lsl #1]
    ldrd r0, r1, [r2, #8]
    strd r0, r1, [r2, #-8]!
    ldrd r0, r1, [r2], #8
    @ data processing, shifted register
    tst.w r0, r1, lsl #2
    and.w r0, r1, r2, asr #3
    bic.w r0, r1, r2, lsr #32
    mov.w r0, r1
    movs.w r0, r1
    lsl.w r0, r1, #3
    lsr.w r0, r1, #32
    asrs.w r0, r1, #29
    rrx r0, r1
    ror.w r0, r1, #4
    orr.w r0, r1, r2
    mvn.w r0, r1, ror #7
    orn r0, r1, r2
    teq r0, r1
    eor.w r0, r1, r2
    cmn.w r1, r2
    add.w r0, r1, r2
    adc.w r0, r1, r2
    sbc.w r0, r1, r2
    cmp.w r0, r1
    subs.w r0, r1, r2, lsl #1
    rsb r0, r1, r2
    @ data processing, register
    lsl.w r0, r1, r2
    asrs.w r0, r1, r2
    lsr.w r0, r1, r2
    ror.w r0, r1, r2
    sxth.w r1, r2
    sxth r1, r2, ror #8
    uxtb r0, r1, ror #24
    sxtb.w r0, r1
    uxth.w r0, r1, ror #16
    rev.w r0, r1
    rev16.w r0, r1
    rbit r0, r1
    revsh.w r0, r1
    clz r0, r1
    @ multiply, divide
    mul r0, r1, r2
    mla r0, r1, r2, r3
    mls r0, r1, r2, r3
    smull r0, r1, r2, r3
    umull r0, r1, r2, r3
    smlal r0, r1, r2, r3
    umlal r0, r1, r2, r3
    sdiv r0, r1, r2
    udiv r0, r1, r2
    bx lr
    .size encodings, . - encodings
