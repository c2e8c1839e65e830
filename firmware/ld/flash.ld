/* Device "CPU IROM(0x00000000-0x0003FFFF) IRAM(0x20000000-0x2000FFFF)": code and constants in
   flash, .data run in RAM from a copy placed in flash, stack at the top of RAM. */
MEMORY
{
  FLASH (rx)  : ORIGIN = 0x00000000, LENGTH = 256K
  RAM   (rwx) : ORIGIN = 0x20000000, LENGTH = 64K
}

ENTRY(Reset_Handler)
_estack = ORIGIN(RAM) + LENGTH(RAM);

PHDRS
{
  text PT_LOAD FLAGS(5);
  data PT_LOAD FLAGS(6);
}

SECTIONS
{
  .vectors : { KEEP(*(.vectors)) } > FLASH :text
  .text : { *(.text .text.*) } > FLASH :text
  .rodata : { *(.rodata .rodata.*) . = ALIGN(4); } > FLASH :text

  .data : ALIGN(4)
  {
    _sdata = .;
    *(.data .data.*)
    . = ALIGN(4);
    _edata = .;
  } > RAM AT > FLASH :data
  _sidata = LOADADDR(.data);

  .bss (NOLOAD) : ALIGN(4)
  {
    _sbss = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(4);
    _ebss = .;
  } > RAM :data

  /DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) }
}
