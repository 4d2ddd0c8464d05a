#pragma once
// The sign itself: red LED dots on black for a dot-matrix sign, lit segments for a seven-segment
// display, at the sign's brightness, scaled to the widget with the sign's proportions.
//
// How it works: for a dot-matrix sign the rows are drawn once per change into an image with one
// pixel per LED (TDotFont); painting scales that image to whole-dot size and lays a tile of one
// round hole in black over it, so a repaint costs two drawing calls whatever the sign's size.
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "tools/ledsim/dotfont.h"
#include "tools/ledsim/signfeed.h"

namespace ledsim {

class TSignView : public QWidget {
  Q_OBJECT

 public:
  explicit TSignView(QWidget* parent = nullptr);

  // Shows the picture; repaints only when it differs from the one shown.
  void SetPicture(const TSignPicture& picture);
  const TSignPicture& Picture() const { return picture_; }
  // One pixel per LED of a dot-matrix sign, 255 where lit (empty for a seven-segment display).
  const QImage& Dots() const { return dots_; }
  const TDotFont& Font() const { return font_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void DrawDots();
  void PaintDotMatrix(QPainter& painter);
  void PaintSevenSegment(QPainter& painter);
  QColor LitColor() const;

  TSignPicture picture_;
  TDotFont font_;
  QImage dots_;     // Format_Grayscale8, one pixel per LED
  QImage colored_;  // dots_ in the LEDs' colours
  QPixmap hole_;    // one dot's tile: black with a round hole
  int holePitch_ = 0;
};

}  // namespace ledsim
