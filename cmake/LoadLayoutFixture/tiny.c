/* A program with a table that is read-only after relocation (RELRO), two pages long, and a
   thread-local value: the layout check judges where a linker script puts them. It is linked,
   never run. */
static int value = 7;
__attribute__((section(".data.rel.ro"), used)) int *const volatile table[1024] = {&value};
_Thread_local int counter;
void _start(void) {}
