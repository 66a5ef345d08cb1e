#pragma once
// The icon-only form of CustomContainerIconButton: same box, colours, hover and tap.

#include "view/components/custom_filled_icon_button.h"

class CustomIconButton : public CustomContainerIconButton {
    Q_OBJECT
public:
    CustomIconButton(std::function<void()> onTap, const QIcon& icon, std::function<void(bool)> onHover,
                     QWidget* parent = nullptr);
};
