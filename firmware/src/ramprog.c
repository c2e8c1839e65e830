/* The RAM program: linked wholly into RAM with its vector table at the start of RAM. It checks
   that VTOR points there and takes an SVC through that table. */
#include "cm3.h"

uint32_t ram_values[6] = { 3, 1, 4, 1, 5, 9 };
uint32_t ram_sum;
uint32_t ram_squares;
uint32_t ram_vtor;
uint32_t ram_vectors_at_vtor;
uint32_t ram_code_in_ram;
volatile uint32_t ram_svc_calls;

void SVC_Handler(void)
{
    ram_svc_calls++;
}

int main(void)
{
    for (uint32_t i = 0; i < COUNT_OF(ram_values); i++) {
        ram_sum += ram_values[i];
        ram_squares += ram_values[i] * ram_values[i];
    }
    ram_vtor = SCB_VTOR;
    ram_vectors_at_vtor = ram_vtor == (uint32_t)(uintptr_t)vectors;
    ram_code_in_ram = (uint32_t)(uintptr_t)&main >= 0x20000000u;
    __asm__ volatile("svc #0" ::: "memory");
    __asm__ volatile("svc #0" ::: "memory");
    return 0;
}
