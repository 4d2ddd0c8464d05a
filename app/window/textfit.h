#pragma once
// Making the window's texts fit their controls in every language.
//
// How it works: the window's fixed layout places each caption left of its control at fixed
// pixels, sized for the English texts. A translation (or a wider font) may be wider: FitRow moves a
// control right just as far as the caption before it needs, and the controls after it with it, so
// nothing runs into anything and nothing is cut; where the texts fit, every control keeps its fixed
// place. A status line with a long port path cannot grow into the buttons beside it: BreakToWidth
// breaks its text into lines that fit the room, after a blank or "/" where possible
// (statuslabel.h shows a status that way). FittingButtonWidth tells how wide a button added
// beside the fixed layout's controls must be for its caption.
//
// Nothing here fails; the controls change only in place and size.
#include <QString>
#include <initializer_list>
#include <utility>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

// One row of caption/control pairs in one container, left to right. Each caption keeps its left
// edge unless the control before it reaches it; each control starts at least kCaptionGap pixels
// after its caption. With keepRightEdge, a single control that moves right keeps its right edge
// (it gets narrower) instead of its width.
inline constexpr int kCaptionGap = 2;
void FitRow(std::initializer_list<std::pair<QLabel*, QWidget*>> pairs, bool keepRightEdge);

// text broken into lines no wider than maxWidth pixels in label's font (joined with "\n"), at
// most mostLines of them (at least one): the last of those ends in "…" when the text goes on.
inline constexpr int kMostStatusLines = 4;
QString BreakToWidth(const QString& text, const QLabel* label, int maxWidth,
                     int mostLines = kMostStatusLines);

// The width a pick list needs to show its widest entry whole: the entry, the list's frame and
// arrow in its style, and a few pixels of air.
int FittingListWidth(const QComboBox* list);

// The width a button needs for its caption in its font: the text, the style's margins and frame,
// and a few pixels of air.
int FittingButtonWidth(const QPushButton* button);
