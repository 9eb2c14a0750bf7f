/* A host in C with no toolkit and no application object, against module/ZNmIncos.h alone:
 *
 *   bare-host MODULE DATABASE_URL
 *
 * loads the module twice (the module makes its own application object each time and frees
 * it at unload), resizes the form, unloads and closes the library. Exit code 0 when every
 * load returned a window; 1 when a load returned 0 (its reason is on the standard error). */
#include "module/ZNmIncos.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char16_t* utf16(const char* text) {
    size_t n = strlen(text);
    char16_t* out = calloc(n + 1, sizeof(char16_t));
    for (size_t i = 0; i < n; ++i) out[i] = (unsigned char)text[i];
    return out;
}

int main(int argc, char* argv[]) {
    if (argc != 3) {
        fprintf(stderr, "uso: bare-host MODULO URL_BASE\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "bare-host: %s\n", dlerror());
        return 2;
    }
    ZOpLoadDllWProc load_w = (ZOpLoadDllWProc)dlsym(library, "ZOpLoadDllW");
    ZOpUnLoadDllProc unload = (ZOpUnLoadDllProc)dlsym(library, "ZOpUnLoadDll");
    CambiarTamanoProc cambiar_tamano = (CambiarTamanoProc)dlsym(library, "CambiarTamano");
    if (!load_w || !unload || !cambiar_tamano) return 2;

    char16_t *protocolo = utf16("LOCAL"), *alias = utf16(argv[2]), *empty = utf16(""), *usu = utf16("BARE"),
             *emp = utf16("1"), *version = utf16("1.0;01/01/2027");
    int result = 0;
    for (int round = 0; round < 2 && result == 0; ++round) {
        ZWindowHandle handle = load_w(0, protocolo, alias, empty, usu, empty, emp, empty, version);
        if (handle == 0) {
            result = 1;
        } else {
            cambiar_tamano(800, 600);
            unload();
        }
    }
    free(protocolo), free(alias), free(empty), free(usu), free(emp), free(version);
    dlclose(library);
    if (result == 0) puts("bare-host: dos cargas y descargas");
    return result;
}
