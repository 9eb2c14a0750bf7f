/* A host of the module written in C with GTK 3 and no Qt, against module/ZNmIncos.h alone:
 * it loads the library with dlopen, embeds the returned window in a GtkSocket (XEmbed),
 * checks that the form paints inside it, and runs an export the way a user does, with the
 * keyboard (Consultar, the query's Aceptar, Aceptar, the file name, the end message).
 * With --reparent the window is reparented into a plain X window of the host instead
 * (no XEmbed), and the run ends once the form has painted there.
 *
 *   gtk-host [--reparent] MODULE DATABASE_URL COMPANY OUT_FILE SCREENSHOT
 *
 * Exit code 0 when the file was written and the module unloaded; a message otherwise. */
#include "module/ZNmIncos.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

static ZOpLoadDllWProc load_w;
static ZOpUnLoadDllProc unload;
static CambiarTamanoProc cambiar_tamano;

static GtkWidget* window;
static GtkWidget* socket_widget; /* the GtkSocket, or the plain area of --reparent */
static int reparent;
static const char* out_file;
static const char* screenshot;
static int failures;
static int step;
static int waited;

/* UTF-8 (ASCII here) to a zero-terminated UTF-16 text the caller frees. */
static char16_t* utf16(const char* text) {
    size_t n = strlen(text);
    char16_t* out = calloc(n + 1, sizeof(char16_t));
    for (size_t i = 0; i < n; ++i) out[i] = (unsigned char)text[i];
    return out;
}

static void fail(const char* what) {
    fprintf(stderr, "gtk-host: %s\n", what);
    ++failures;
}

static Display* x_display(void) {
    return GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(window));
}

static void key(KeySym sym, int alt, int shift) {
    Display* d = x_display();
    KeyCode code = XKeysymToKeycode(d, sym);
    KeyCode alt_code = XKeysymToKeycode(d, XK_Alt_L), shift_code = XKeysymToKeycode(d, XK_Shift_L);
    if (alt) XTestFakeKeyEvent(d, alt_code, True, 0);
    if (shift) XTestFakeKeyEvent(d, shift_code, True, 0);
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    if (shift) XTestFakeKeyEvent(d, shift_code, False, 0);
    if (alt) XTestFakeKeyEvent(d, alt_code, False, 0);
    XFlush(d);
}

static void type_text(const char* text) {
    Display* d = x_display();
    for (const char* c = text; *c; ++c) {
        char name[2] = {*c, 0};
        KeySym sym = *c == '/'   ? XK_slash
                     : *c == '.' ? XK_period
                     : *c == '-' ? XK_minus
                     : *c == '_' ? XK_underscore
                                 : XStringToKeysym(name);
        KeyCode code = XKeysymToKeycode(d, sym);
        int shift = XkbKeycodeToKeysym(d, code, 0, 0) != sym ? 1 : 0;
        key(sym, 0, shift);
    }
}

/* The embedded form has painted when the socket's area shows more than a few colours;
 * the picture is kept when save is set. */
static int form_painted(int save) {
    GtkAllocation a;
    gtk_widget_get_allocation(socket_widget, &a);
    gint x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(socket_widget), &x, &y);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x + a.x, y + a.y, a.width, a.height);
    if (shot == NULL) return 0;
    int colours = 0;
    guint32 seen[64];
    const guchar* pixels = gdk_pixbuf_get_pixels(shot);
    int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
    for (int row = 0; row < a.height && colours < 64; row += 3) {
        for (int col = 0; col < a.width && colours < 64; col += 3) {
            const guchar* p = pixels + row * stride + col * channels;
            guint32 rgb = (guint32)p[0] << 16 | (guint32)p[1] << 8 | p[2];
            int known = 0;
            for (int i = 0; i < colours; ++i) known |= seen[i] == rgb;
            if (!known) seen[colours++] = rgb;
        }
    }
    if (save && colours >= 8) gdk_pixbuf_save(shot, screenshot, "png", NULL, NULL);
    g_object_unref(shot);
    return colours >= 8;
}

static void focus_form(void) {
    gtk_window_present(GTK_WINDOW(window));
    gtk_widget_grab_focus(socket_widget);
}

static int file_size(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 ? (int)st.st_size : -1;
}

/* Whether a top-level window of that title is on the screen (there is no window manager:
 * the module's dialogs are children of the root). */
static int window_shown(const char* title) {
    Display* d = x_display();
    Window root = DefaultRootWindow(d), parent = 0, *children = NULL;
    unsigned int count = 0;
    int found = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        char* name = NULL;
        if (XGetWindowAttributes(d, children[i], &attributes) && attributes.map_state == IsViewable &&
            XFetchName(d, children[i], &name) && name != NULL)
            found = strcmp(name, title) == 0;
        if (name != NULL) XFree(name);
    }
    if (children != NULL) XFree(children);
    return found;
}

/* The steps of the user's work, each once its condition holds, checked every 100 ms;
 * a condition that does not come within 60 s fails the run. */
enum { WAIT_LIMIT = 600 };

static int wait_for(int condition, const char* what) {
    if (condition) {
        waited = 0;
        return 1;
    }
    if (++waited > WAIT_LIMIT) {
        fail(what);
        step = 100;
    }
    return 0;
}

static gboolean next_step(gpointer unused) {
    (void)unused;
    switch (step) {
        case 0: /* the form paints inside the socket */
            if (wait_for(form_painted(reparent), "el formulario incrustado no se pintó")) {
                focus_form();
                step = reparent ? 100 : step + 1;
            }
            return TRUE;
        case 1: /* Consultar */
            key(XK_o, 1, 0);
            ++step;
            return TRUE;
        case 2: /* the query's Aceptar */
            if (wait_for(window_shown("Consulta por Ejemplo"), "no se abrió la consulta por ejemplo")) {
                key(XK_Return, 0, 0);
                ++step;
            }
            return TRUE;
        case 3:
            if (wait_for(!window_shown("Consulta por Ejemplo"), "la consulta por ejemplo no se cerró")) ++step;
            return TRUE;
        case 4: /* the grid lists the query's rows */
            if (wait_for(form_painted(1), "el formulario dejó de pintarse tras la consulta")) {
                focus_form();
                ++step;
            }
            return TRUE;
        case 5: /* Aceptar: the save dialog */
            key(XK_a, 1, 0);
            ++step;
            return TRUE;
        case 6:
            if (wait_for(window_shown("Guardar archivo de interfaz"), "no se abrió el diálogo de guardar")) {
                type_text(out_file);
                key(XK_Return, 0, 0);
                ++step;
            }
            return TRUE;
        case 7: /* the run writes the file and tells its end */
            if (wait_for(file_size(out_file) > 0 && window_shown("Zelvar"), "el proceso no terminó con su mensaje")) {
                key(XK_Return, 0, 0);
                ++step;
            }
            return TRUE;
        case 8:
            if (wait_for(!window_shown("Zelvar"), "el mensaje del final no se cerró")) ++step;
            return TRUE;
        default:
            unload();
            gtk_main_quit();
            return FALSE;
    }
}

static void resized(GtkWidget* widget, GdkRectangle* allocation, gpointer unused) {
    (void)widget;
    (void)unused;
    cambiar_tamano(allocation->width, allocation->height);
}

int main(int argc, char* argv[]) {
    reparent = argc > 1 && strcmp(argv[1], "--reparent") == 0;
    argv += reparent;
    argc -= reparent;
    if (argc != 6) {
        fprintf(stderr, "uso: gtk-host [--reparent] MODULO URL_BASE EMPRESA ARCHIVO CAPTURA\n");
        return 2;
    }
    out_file = argv[4];
    screenshot = argv[5];
    gtk_init(&argc, &argv);

    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "gtk-host: %s\n", dlerror());
        return 1;
    }
    load_w = (ZOpLoadDllWProc)dlsym(library, "ZOpLoadDllW");
    unload = (ZOpUnLoadDllProc)dlsym(library, "ZOpUnLoadDll");
    cambiar_tamano = (CambiarTamanoProc)dlsym(library, "CambiarTamano");
    if (!load_w || !unload || !cambiar_tamano) {
        fprintf(stderr, "gtk-host: faltan exportaciones del módulo\n");
        return 1;
    }

    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Anfitrión GTK");
    gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
    socket_widget = reparent ? gtk_drawing_area_new() : gtk_socket_new();
    gtk_widget_set_can_focus(socket_widget, TRUE);
    gtk_container_add(GTK_CONTAINER(window), socket_widget);
    gtk_widget_show_all(window);

    /* The company and the user come through the arguments alone: no application object is
     * reachable from C. */
    char16_t *protocolo = utf16("LOCAL"), *alias = utf16(argv[2]), *srv = utf16(""), *usu = utf16("GTKHOST"),
             *pas = utf16(""), *emp = utf16(argv[3]), *hpv = utf16(""), *version = utf16("1.0;01/01/2027");
    ZWindowHandle handle = load_w(0, protocolo, alias, srv, usu, pas, emp, hpv, version);
    free(protocolo), free(alias), free(srv), free(usu), free(pas), free(emp), free(hpv), free(version);
    if (handle == 0) {
        fprintf(stderr, "gtk-host: ZOpLoadDllW devolvió 0\n");
        return 1;
    }
    if (reparent) {
        GdkWindow* area = gtk_widget_get_window(socket_widget);
        gdk_window_ensure_native(area);
        XReparentWindow(x_display(), (Window)handle, GDK_WINDOW_XID(area), 0, 0);
        XMapWindow(x_display(), (Window)handle);
        XFlush(x_display());
    } else {
        gtk_socket_add_id(GTK_SOCKET(socket_widget), (Window)handle);
    }
    g_signal_connect(socket_widget, "size-allocate", G_CALLBACK(resized), NULL);
    GtkAllocation a;
    gtk_widget_get_allocation(socket_widget, &a);
    cambiar_tamano(a.width, a.height);

    g_timeout_add(100, next_step, NULL);
    gtk_main();
    dlclose(library);
    return failures == 0 ? 0 : 1;
}
