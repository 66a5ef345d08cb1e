#pragma once
// A widget placed in a themed window after the theme was applied (a dialog, a
// row a view builds anew) takes the window's palette for the colours it does
// not set itself. Under the window's style sheet the toolkit leaves such a
// widget the application's (light) palette: black text and white boxes on the
// dark theme, until the next change of theme.

class QWidget;

// Makes every widget that is polished in `window`, or moves into it, take the
// window's palette for the colours it does not set itself. Once per window
// (a second call does nothing); it ends with the window.
void followWindowPalette(QWidget* window);
