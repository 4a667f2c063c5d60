/* What the accessibility tree says a window shows, as a user reads it: one
 * line per label, entry, button and check box of the top-level window named <title>,
 * "<kind>\t<text>" with newlines written as \n. Exits 1 when no window has
 * that name.
 *   calvex-dialog-texts <title> */
#include <stdio.h>
#include <string.h>

#include <atspi/atspi.h>

static void print_line(const char* kind, const char* text) {
  printf("%s\t", kind);
  for (const char* c = text ? text : ""; *c; ++c) {
    if (*c == '\n') fputs("\\n", stdout);
    else putchar(*c);
  }
  putchar('\n');
}

static void print_texts(AtspiAccessible* node, int depth) {
  if (depth > 64) return;
  const AtspiRole role = atspi_accessible_get_role(node, NULL);
  if (role == ATSPI_ROLE_LABEL || role == ATSPI_ROLE_PUSH_BUTTON) {
    gchar* name = atspi_accessible_get_name(node, NULL);
    print_line(role == ATSPI_ROLE_LABEL ? "label" : "button", name);
    g_free(name);
  } else if (role == ATSPI_ROLE_CHECK_BOX) {
    gchar* name = atspi_accessible_get_name(node, NULL);
    print_line("check", name);
    g_free(name);
  } else if (role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_ENTRY || role == ATSPI_ROLE_PASSWORD_TEXT) {
    AtspiText* text = atspi_accessible_get_text_iface(node);
    gchar* content = text ? atspi_text_get_text(text, 0, -1, NULL) : NULL;
    print_line("entry", content);
    g_free(content);
    if (text) g_object_unref(text);
  }
  const gint children = atspi_accessible_get_child_count(node, NULL);
  for (gint i = 0; i < children; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, NULL);
    if (!child) continue;
    print_texts(child, depth + 1);
    g_object_unref(child);
  }
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: calvex-dialog-texts <title>\n", stderr);
    return 2;
  }
  if (atspi_init() < 0) {
    fputs("no accessibility bus\n", stderr);
    return 2;
  }
  int found = 0;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  const gint apps = atspi_accessible_get_child_count(desktop, NULL);
  for (gint a = 0; a < apps && !found; ++a) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, a, NULL);
    if (!app) continue;
    const gint windows = atspi_accessible_get_child_count(app, NULL);
    for (gint w = 0; w < windows && !found; ++w) {
      AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, NULL);
      if (!window) continue;
      gchar* name = atspi_accessible_get_name(window, NULL);
      if (name && strcmp(name, argv[1]) == 0) {
        found = 1;
        print_texts(window, 0);
      }
      g_free(name);
      g_object_unref(window);
    }
    g_object_unref(app);
  }
  g_object_unref(desktop);
  return found ? 0 : 1;
}
