#pragma once
// The pictures of the window's picture buttons and the program's own icon, drawn here so the
// program carries no image files of its own.

#include <QIcon>

#include <string>

namespace pagimo::ui {

// The picture of a picture button by its control name (num_del, num_copy, ...); a null icon for
// a name without one.
QIcon buttonIcon(const std::string& controlName);

// The program icon: a page leaving a scanner, in the band's colour.
QIcon applicationIcon();

}  // namespace pagimo::ui
