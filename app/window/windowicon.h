#pragma once
// The window's own icon: a red seven-segment digit and a ring of LED dots on a dark sign, the
// picture of packaging/ledtest.svg (the icon the desktop entry installs).
//
// How it works: the picture is painted with QPainter at the sizes a window manager asks for, when
// it first asks for each (16 to 128 pixels listed; a larger size gets the 128-pixel picture), so
// the window has its icon without an image plugin and without the installed icon theme. Needs a
// QGuiApplication; nothing here fails.
#include <QIcon>

QIcon WindowIcon();
