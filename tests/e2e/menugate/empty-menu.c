// Test-only, loaded with LD_PRELOAD: the desktop renders one top-level menu empty, as a broken
// renderer or theme would, while the application's own menu tree still holds every item. The
// menu is the one titled $QUORVANE_TEST_EMPTY_MENU.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <string.h>

static gboolean titled(GtkMenuItem* item, const char* wanted) {
    const char* label = gtk_menu_item_get_label(item);
    if (!label) return FALSE;
    GString* plain = g_string_new(NULL);
    for (const char* c = label; *c; ++c)
        if (*c != '_') g_string_append_c(plain, *c);
    gboolean same = strcmp(plain->str, wanted) == 0;
    g_string_free(plain, TRUE);
    return same;
}

void gtk_menu_item_set_submenu(GtkMenuItem* item, GtkWidget* submenu) {
    static void (*real)(GtkMenuItem*, GtkWidget*) = NULL;
    if (!real) real = (void (*)(GtkMenuItem*, GtkWidget*))dlsym(RTLD_NEXT, "gtk_menu_item_set_submenu");
    const char* wanted = getenv("QUORVANE_TEST_EMPTY_MENU");
    if (wanted && submenu && GTK_IS_CONTAINER(submenu) && titled(item, wanted)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(submenu));
        // Hidden for good rather than destroyed: the renderer keeps its own handles on them.
        for (GList* c = children; c; c = c->next) {
            gtk_widget_set_no_show_all(GTK_WIDGET(c->data), TRUE);
            gtk_widget_hide(GTK_WIDGET(c->data));
        }
        g_list_free(children);
    }
    real(item, submenu);
}
