/* What the accessibility tree says a window shows, as a user reads it: one
 * line per label, entry, button and check box of the top-level window named
 * <title>, "<kind>\t<text>" with newlines written as \n. With --states, a
 * button's line ends in "\tactive" or "\tinactive" (whether it can be pressed
 * now) and "\tX,Y,WIDTH,HEIGHT", where it is on the screen, and a first line
 * "window\t<title>\tactive" or "...\tinactive" says whether the window has
 * the focus as the program itself sees it.
 * Exits 1 when no window has that name.
 *   calvex-dialog-texts [--states] <title> */
#include <stdio.h>
#include <string.h>

#include <atspi/atspi.h>

static int with_states = 0;

static void print_line(const char* kind, const char* text, const char* state) {
  printf("%s\t", kind);
  for (const char* c = text ? text : ""; *c; ++c) {
    if (*c == '\n') fputs("\\n", stdout);
    else putchar(*c);
  }
  if (state) printf("\t%s", state);
  putchar('\n');
}

static const char* button_state(AtspiAccessible* node) {
  static char state[128];
  if (!with_states) return NULL;
  AtspiStateSet* states = atspi_accessible_get_state_set(node);
  const int active = states && atspi_state_set_contains(states, ATSPI_STATE_SENSITIVE);
  if (states) g_object_unref(states);
  AtspiComponent* component = atspi_accessible_get_component_iface(node);
  AtspiRect* box = component ? atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, NULL) : NULL;
  snprintf(state, sizeof state, "%s\t%d,%d,%d,%d", active ? "active" : "inactive", box ? box->x : -1, box ? box->y : -1,
           box ? box->width : -1, box ? box->height : -1);
  g_free(box);
  if (component) g_object_unref(component);
  return state;
}

static void print_texts(AtspiAccessible* node, int depth) {
  if (depth > 64) return;
  const AtspiRole role = atspi_accessible_get_role(node, NULL);
  if (role == ATSPI_ROLE_LABEL || role == ATSPI_ROLE_PUSH_BUTTON) {
    gchar* name = atspi_accessible_get_name(node, NULL);
    if (role == ATSPI_ROLE_LABEL) print_line("label", name, NULL);
    else print_line("button", name, button_state(node));
    g_free(name);
  } else if (role == ATSPI_ROLE_CHECK_BOX) {
    gchar* name = atspi_accessible_get_name(node, NULL);
    print_line("check", name, NULL);
    g_free(name);
  } else if (role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_ENTRY || role == ATSPI_ROLE_PASSWORD_TEXT) {
    AtspiText* text = atspi_accessible_get_text_iface(node);
    gchar* content = text ? atspi_text_get_text(text, 0, -1, NULL) : NULL;
    print_line("entry", content, NULL);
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
  if (argc == 3 && strcmp(argv[1], "--states") == 0) {
    with_states = 1;
    ++argv;
    --argc;
  }
  if (argc != 2) {
    fputs("usage: calvex-dialog-texts [--states] <title>\n", stderr);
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
        if (with_states) {
          AtspiStateSet* states = atspi_accessible_get_state_set(window);
          const int active = states && atspi_state_set_contains(states, ATSPI_STATE_ACTIVE);
          if (states) g_object_unref(states);
          print_line("window", name, active ? "active" : "inactive");
        }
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
