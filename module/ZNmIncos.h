/* The exports of the ZNmIncos module, as a host declares them.
 *
 * Strings are UTF-16. ZOpLoadDllW and the *W getters take plain zero-terminated texts;
 * ZOpLoadDll and the other getters take BSTRs (a 4-byte length in bytes before the text,
 * a zero terminator after it, null for the empty string; see module/WideString.h).
 * CambiarTamanoW takes the host run-time's reference-counted strings: the pointer points
 * at the zero-terminated UTF-16 text, and the 16 bytes before it are a 4-byte field the
 * module does not read, the code page (2 bytes, 1200), the element size (2 bytes, 2), the
 * reference count (4 bytes, -1 for a constant) and the length in characters (4 bytes, the
 * only one the module reads); null is the empty string. The module never changes the
 * count: the strings stay the caller's.
 *
 * Calling conventions. ZNM_STDCALL marks the standard-call exports (callee removes the
 * arguments); it is __stdcall on a 32-bit Windows build and empty elsewhere, since x86-64
 * has one calling convention. The host run-time's register convention (first three
 * arguments in registers, the callee removing the rest) has no C or C++ equivalent: on
 * x86-64 those exports, marked ZNM_REGISTER, are ordinary C functions like the others; a
 * 32-bit Windows build gives them the C convention (__cdecl), and a host that calls them
 * by the register convention needs a thunk there.
 *
 * Application object. The form is a Qt widget. A Qt host creates its QApplication before
 * the first load; in a process without one (a host of another toolkit, or none) the load
 * makes the module's own on the calling thread and ZOpUnLoadDll frees it. The load fails
 * (returns 0, with the reason) where no display can be opened, where the process's
 * application object has no widgets, or when called from another thread. The module's
 * objects never outlive the application object: a host that ends without ZOpUnLoadDll
 * has them freed when its application quits or is destroyed.
 *
 * Threads and event loop. Every export is called on the host's user-interface thread.
 * The module's windows are served by that thread's event loop; Qt's runs on the thread's
 * default GLib main context, which GTK's main loop iterates, so a GTK host needs nothing
 * more than to keep its loop running.
 *
 * Windows. The handle is the form's native window (an X11 window id on X11, an HWND on
 * Windows), already shown but kept off the screen and unmanaged until the host embeds it
 * (XEmbed, GtkSocket; or a plain reparent) and maps it. The progress window of a run, the
 * query, the save dialog, the message boxes and the report preview are top-level windows
 * of their own. Message boxes are modal and run a nested event loop: a host's call made
 * while one waits is not carried out under it (an unload or a resize is done when the
 * call that showed the box returns, a load is refused with 0).
 *
 * Every export lets no exception out: a failure is shown through the host's exception
 * handler (a message box; where no box can be shown, the standard error) and the export
 * returns a null handle or does nothing. Once ZOpUnLoadDll has freed the objects, the
 * library may be closed (dlclose, FreeLibrary); the Qt libraries it brought in may stay
 * loaded.
 */
#ifndef ZNMINCOS_H
#define ZNMINCOS_H

#include <stdint.h>

#ifndef __cplusplus
#include <uchar.h>
#endif

#if defined(_WIN32) && !defined(_WIN64)
#define ZNM_STDCALL __stdcall
#define ZNM_REGISTER __cdecl
#else
#define ZNM_STDCALL
#define ZNM_REGISTER
#endif

#if defined(_WIN32)
#if defined(ZNMINCOS_BUILDING)
#define ZNM_EXPORT __declspec(dllexport)
#else
#define ZNM_EXPORT __declspec(dllimport)
#endif
#else
#define ZNM_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef char16_t* ZBStr;          /* length-prefixed wide string */
typedef const char16_t* ZHostStr; /* the host run-time's reference-counted string */
typedef uintptr_t ZWindowHandle;  /* the interface form's window; 0 when the load failed */

/* Loads the module with the session of the signed-in user and returns the interface
 * form's window. pHost is the host's and is not read. pStProtocolo is "LOCAL" (or empty)
 * or "HTTP". Under LOCAL pStAliasCnx is a section of Version/Conexiones.ini under the
 * suite root or a database URL (sqlite:/path/file.sqlite,
 * postgresql://user@host:port/database), reached as pStParUsu with pStParPas; under HTTP
 * pStParSrv is the application server's http://HOST:PORT. pStParEmp is the company code
 * (1 to 32767), used where the host's application object carries none; pStParUsu is also
 * the session's user where the host kept none. pStParHpv holds the start-up parameters
 * (SESION=N names the session number where the host kept none). pStVersionFecha is the
 * client version and date joined by ";". A load while loaded first unloads the earlier
 * objects. */
ZNM_EXPORT ZWindowHandle ZNM_STDCALL ZOpLoadDllW(intptr_t pHost, const char16_t* pStProtocolo,
                                                 const char16_t* pStAliasCnx, const char16_t* pStParSrv,
                                                 const char16_t* pStParUsu, const char16_t* pStParPas,
                                                 const char16_t* pStParEmp, const char16_t* pStParHpv,
                                                 const char16_t* pStVersionFecha);
/* The same with BSTR arguments, which stay the caller's. */
ZNM_EXPORT ZWindowHandle ZNM_REGISTER ZOpLoadDll(intptr_t pHost, ZBStr pStProtocolo, ZBStr pStAliasCnx, ZBStr pStParSrv,
                                                 ZBStr pStParUsu, ZBStr pStParPas, ZBStr pStParEmp, ZBStr pStParHpv,
                                                 ZBStr pStVersionFecha);
/* Frees what the load created; without a load it does nothing. While a run of the form
 * is going it frees nothing: the form asks the user to stop and closes when the run
 * ends, and the host unloads then (a host that closes the form first, and waits while
 * the form refuses to close, never meets this). Nor while one of the module's modal
 * boxes or dialogs waits (a Qt host's windows are blocked then, another toolkit's are
 * not): the reason is shown and the host tries again once it has closed. After a refused
 * unload the library must stay loaded. */
ZNM_EXPORT void ZNM_REGISTER ZOpUnLoadDll(void);

/* Assign a new BSTR (releasing the variable's previous one) holding the server-side
 * assembly's identifier, name or public key token. */
ZNM_EXPORT void ZNM_REGISTER getServerGuidNet(ZBStr* pStResult);
ZNM_EXPORT void ZNM_REGISTER getServerNameNet(ZBStr* pStResult);
ZNM_EXPORT void ZNM_REGISTER getServerPublicT(ZBStr* pStResult);
/* Store in *pStResult, and return, the module's constant text of the same values; it
 * lives while the module is loaded and is neither freed nor changed by the caller. */
ZNM_EXPORT const char16_t* ZNM_STDCALL getServerGuidNetW(const char16_t** pStResult);
ZNM_EXPORT const char16_t* ZNM_STDCALL getServerNameNetW(const char16_t** pStResult);
ZNM_EXPORT const char16_t* ZNM_STDCALL getServerPublicTW(const char16_t** pStResult);

/* Resize the interface form (pixels). A form embedded by its native window is also
 * placed at the top-left corner of the host's area; call them once it is embedded. */
ZNM_EXPORT void ZNM_REGISTER CambiarAltura(int32_t pInAltura);
ZNM_EXPORT void ZNM_REGISTER CambiarTamano(int32_t pInAncho, int32_t pInAltura);
/* The same with decimal integer texts, converted strictly, the width first; a text that
 * is not an integer is reported and nothing is resized. */
ZNM_EXPORT void ZNM_STDCALL CambiarTamanoW(ZHostStr pStAncho, ZHostStr pStAltura);

/* Function pointer types, for hosts that resolve the exports at run time. */
typedef ZWindowHandle(ZNM_STDCALL* ZOpLoadDllWProc)(intptr_t, const char16_t*, const char16_t*, const char16_t*,
                                                    const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                                                    const char16_t*);
typedef ZWindowHandle(ZNM_REGISTER* ZOpLoadDllProc)(intptr_t, ZBStr, ZBStr, ZBStr, ZBStr, ZBStr, ZBStr, ZBStr, ZBStr);
typedef void(ZNM_REGISTER* ZOpUnLoadDllProc)(void);
typedef void(ZNM_REGISTER* ZGetServerProc)(ZBStr*);
typedef const char16_t*(ZNM_STDCALL* ZGetServerWProc)(const char16_t**);
typedef void(ZNM_REGISTER* CambiarAlturaProc)(int32_t);
typedef void(ZNM_REGISTER* CambiarTamanoProc)(int32_t, int32_t);
typedef void(ZNM_STDCALL* CambiarTamanoWProc)(ZHostStr, ZHostStr);

#ifdef __cplusplus
}
#endif

#endif /* ZNMINCOS_H */
