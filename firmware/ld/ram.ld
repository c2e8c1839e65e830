/* A program run from RAM alone: vector table at the start of RAM, one loadable segment whose
   load and run addresses are equal. */
MEMORY
{
  RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 64K
}

ENTRY(Reset_Handler)
_estack = ORIGIN(RAM) + LENGTH(RAM);

PHDRS
{
  ram PT_LOAD FLAGS(7);
}

SECTIONS
{
  .vectors : { KEEP(*(.vectors)) } > RAM :ram
  .text : { *(.text .text.*) } > RAM :ram
  .rodata : { *(.rodata .rodata.*) . = ALIGN(4); } > RAM :ram

  .data : ALIGN(4)
  {
    _sdata = .;
    *(.data .data.*)
    . = ALIGN(4);
    _edata = .;
  } > RAM :ram
  _sidata = LOADADDR(.data);

  .bss (NOLOAD) : ALIGN(4)
  {
    _sbss = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(4);
    _ebss = .;
  } > RAM :ram

  /DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) }
}
