/* A host that links the module and prints the server-side assembly it names. The same
 * source builds with pkg-config:  cc main.c $(pkg-config --cflags --libs zelvar) */
#include <zelvar/ZNmIncos.h>

#include <stdio.h>

/* The module's texts are UTF-16; these are ASCII. */
static void PrintText(const char* label, const char16_t* text) {
    printf("%s: ", label);
    for (; text && *text; ++text) putchar(*text < 0x80 ? (int)*text : '?');
    putchar('\n');
}

int main(void) {
    const char16_t* text = 0;
    PrintText("Servidor", getServerNameNetW(&text));
    PrintText("Identificador", getServerGuidNetW(&text));
    PrintText("Ficha", getServerPublicTW(&text));
    return 0;
}
