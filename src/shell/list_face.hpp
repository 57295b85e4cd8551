#pragma once

namespace lexin::shell {

// The lists GTK draws for the window, a select's drop-down among them, use
// the page's face. WebKit sizes a drop-down as if every row were as tall as
// the one it measures, and in the desktop's Latin face a row with Chinese text
// (drawn in a taller fallback face) is taller than one without, so the last
// row ("100" of the page-size selector) could be cut in half. In the one face
// that holds both scripts every row is as tall as the others. Call after gtk_init.
void use_page_face_in_lists();

}  // namespace lexin::shell
