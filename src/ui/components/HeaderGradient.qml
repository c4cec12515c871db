import QtQuick
import Tessarine

// The violet-to-blue band behind every screen's header.
Gradient {
    orientation: Gradient.Horizontal
    GradientStop { position: 0; color: Theme.headerGradient[0] }
    GradientStop { position: 0.5; color: Theme.headerGradient[1] }
    GradientStop { position: 1; color: Theme.headerGradient[2] }
}
