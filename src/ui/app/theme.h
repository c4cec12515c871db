/*
 * Declares the Theme singleton that QML draws with: one object made by the application and handed
 * to QML through QML_SINGLETON and create(). Colours come in three kinds: palette colours taken
 * from Palette::dark() or Palette::light() according to dark(), fixed pairs chosen inline by
 * dark(), and static colours that never change. Every mode-dependent property notifies through the
 * single changed() signal, so one settings or system change re-evaluates every binding. Static
 * colours and the integer measures are CONSTANT.
 */
#pragma once

#include "core/app/palette.h"

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// Forward declarations suffice, since create() only takes pointers.
class QQmlEngine;
class QJSEngine;

namespace tessarine {

/// The application-wide theme: the mode the user chose in the settings (the theme choice), whether
/// the screens are dark, and every colour and measure they draw with. A new choice in the settings
/// re-themes every screen at once.
class AppSettings;

// Every mode-dependent getter below calls dark() when it is read, and nothing is cached, so
// emitting changed() is enough to refresh them all.
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// "system", "light" or "dark": the settings' choice, with an unknown value read as "system".
    Q_PROPERTY(QString modeName READ modeName NOTIFY changed)
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString iconFont READ iconFont CONSTANT)

    // Palette
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor card READ card NOTIFY changed)
    Q_PROPERTY(QColor cardAlt READ cardAlt NOTIFY changed)
    Q_PROPERTY(QColor panel READ panel NOTIFY changed)
    Q_PROPERTY(QColor ink READ ink NOTIFY changed)
    Q_PROPERTY(QColor inkSoft READ inkSoft NOTIFY changed)
    Q_PROPERTY(QVariantList heroGradient READ heroGradient NOTIFY changed)
    Q_PROPERTY(QColor keyboardBack READ keyboardBack NOTIFY changed)
    Q_PROPERTY(QColor keyFace READ keyFace NOTIFY changed)
    Q_PROPERTY(QColor clueActive READ clueActive NOTIFY changed)
    Q_PROPERTY(QColor clueCrossing READ clueCrossing NOTIFY changed)
    Q_PROPERTY(QColor cell READ cell NOTIFY changed)
    Q_PROPERTY(QColor block READ block NOTIFY changed)
    Q_PROPERTY(QColor letter READ letter NOTIFY changed)
    Q_PROPERTY(QColor pencil READ pencil NOTIFY changed)
    Q_PROPERTY(QColor success READ success NOTIFY changed)
    Q_PROPERTY(QColor successBack READ successBack NOTIFY changed)

    // Colour scheme from the seed 0xFF4F46E5
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor outline READ outline NOTIFY changed)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)

    // Colours that mean the same in both themes, and the few that differ only in contrast
    Q_PROPERTY(QVariantList headerGradient READ headerGradient CONSTANT)
    Q_PROPERTY(QVariantList logoGradient READ logoGradient CONSTANT)
    Q_PROPERTY(QVariantList playGradient READ playGradient CONSTANT)
    Q_PROPERTY(QColor logoInk READ logoInk CONSTANT)
    Q_PROPERTY(QColor logoAccent READ logoAccent CONSTANT)
    Q_PROPERTY(QColor toastBack READ toastBack NOTIFY changed)
    Q_PROPERTY(QColor toastInk READ toastInk NOTIFY changed)
    Q_PROPERTY(QColor star READ star NOTIFY changed)
    Q_PROPERTY(QColor danger READ danger CONSTANT)
    Q_PROPERTY(QColor dangerText READ dangerText NOTIFY changed)
    Q_PROPERTY(QColor amber READ amber CONSTANT)
    Q_PROPERTY(QColor amberTrack READ amberTrack CONSTANT)
    Q_PROPERTY(QColor green READ green CONSTANT)
    Q_PROPERTY(QColor sky READ sky CONSTANT)
    Q_PROPERTY(QColor pink READ pink CONSTANT)
    Q_PROPERTY(QColor paperInk READ paperInk CONSTANT)
    /// Filled buttons, switches and selections; white text reads on it in both themes.
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    /// Text buttons: the accent, light enough to read on the dark theme's dialogs.
    Q_PROPERTY(QColor accentText READ accentText NOTIFY changed)
    Q_PROPERTY(QColor toastAction READ toastAction NOTIFY changed)
    /// The veil behind a dialog: it darkens the screen in both themes.
    Q_PROPERTY(QColor scrim READ scrim NOTIFY changed)
    // Text in the tones above, dark enough on the light cards and light enough on the dark ones
    Q_PROPERTY(QColor greenText READ greenText NOTIFY changed)
    Q_PROPERTY(QColor amberText READ amberText NOTIFY changed)
    Q_PROPERTY(QColor skyText READ skyText NOTIFY changed)
    Q_PROPERTY(QColor pinkText READ pinkText NOTIFY changed)

    // Measures: corner radii, spacing and type sizes in logical pixels
    Q_PROPERTY(int radiusBar MEMBER radiusBar CONSTANT)
    Q_PROPERTY(int radiusSmall MEMBER radiusSmall CONSTANT)
    Q_PROPERTY(int radiusMedium MEMBER radiusMedium CONSTANT)
    Q_PROPERTY(int radiusLarge MEMBER radiusLarge CONSTANT)
    Q_PROPERTY(int radiusCard MEMBER radiusCard CONSTANT)
    Q_PROPERTY(int spacingTiny MEMBER spacingTiny CONSTANT)
    Q_PROPERTY(int spacingSmall MEMBER spacingSmall CONSTANT)
    Q_PROPERTY(int spacingMedium MEMBER spacingMedium CONSTANT)
    Q_PROPERTY(int spacingLarge MEMBER spacingLarge CONSTANT)
    Q_PROPERTY(int spacingWide MEMBER spacingWide CONSTANT)
    Q_PROPERTY(int fontCaption MEMBER fontCaption CONSTANT)
    Q_PROPERTY(int fontSmall MEMBER fontSmall CONSTANT)
    Q_PROPERTY(int fontBody MEMBER fontBody CONSTANT)
    Q_PROPERTY(int fontSubtitle MEMBER fontSubtitle CONSTANT)
    Q_PROPERTY(int fontLead MEMBER fontLead CONSTANT)
    Q_PROPERTY(int fontTitle MEMBER fontTitle CONSTANT)
    Q_PROPERTY(int fontHeadline MEMBER fontHeadline CONSTANT)

public:
    /// The application makes the one instance; QML's singleton is that same object.
    explicit Theme(AppSettings *settings, QObject *parent = nullptr);
    // The destructor clears the shared instance pointer only when it still names this object.
    ~Theme() override;
    // Null before the application has made its Theme, and again after that Theme is destroyed.
    [[nodiscard]] static Theme *instance();
    // The factory QML_SINGLETON looks up. It hands QML the existing instance instead of building
    // one, so both arguments go unused.
    static Theme *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] QString modeName() const;
    // This is only the settings' choice; dark() is what resolves system against the live system
    // palette.
    [[nodiscard]] ThemeMode mode() const { return m_mode; }
    [[nodiscard]] bool dark() const;
    // Returns a reference to one of two shared palettes, picked again on each call, so there is no
    // copy to update when the mode changes.
    [[nodiscard]] const Palette &palette() const
    {
        return dark() ? Palette::dark() : Palette::light();
    }
    // Both font names are fixed strings, so their properties are CONSTANT.
    [[nodiscard]] QString fontFamily() const { return QStringLiteral("Segoe UI"); }
    [[nodiscard]] QString iconFont() const { return QStringLiteral("Material Icons"); }

    // Each palette getter converts one ARGB word of the currently selected palette through c().
    [[nodiscard]] QColor background() const { return c(palette().background); }
    [[nodiscard]] QColor card() const { return c(palette().card); }
    [[nodiscard]] QColor cardAlt() const { return c(palette().cardAlt); }
    [[nodiscard]] QColor panel() const { return c(palette().panel); }
    [[nodiscard]] QColor ink() const { return c(palette().ink); }
    [[nodiscard]] QColor inkSoft() const { return c(palette().inkSoft); }
    [[nodiscard]] QVariantList heroGradient() const;
    [[nodiscard]] QColor keyboardBack() const { return c(palette().keyboardBack); }
    [[nodiscard]] QColor keyFace() const { return c(palette().keyFace); }
    [[nodiscard]] QColor clueActive() const { return c(palette().clueActive); }
    [[nodiscard]] QColor clueCrossing() const { return c(palette().clueCrossing); }
    [[nodiscard]] QColor cell() const { return c(palette().cell); }
    [[nodiscard]] QColor block() const { return c(palette().block); }
    [[nodiscard]] QColor letter() const { return c(palette().letter); }
    [[nodiscard]] QColor pencil() const { return c(palette().pencil); }
    [[nodiscard]] QColor success() const { return c(palette().success); }
    [[nodiscard]] QColor successBack() const { return c(palette().successBack); }

    // The scheme colours are inline pairs, with the dark value first, and follow the same
    // changed() signal as the palette colours.
    [[nodiscard]] QColor primary() const { return c(dark() ? 0xFFC3C0FF : 0xFF4F46E5); }
    [[nodiscard]] QColor onPrimary() const { return c(dark() ? 0xFF1D0F8F : 0xFFFFFFFF); }
    [[nodiscard]] QColor primaryContainer() const { return c(dark() ? 0xFF3730A3 : 0xFFE2DFFF); }
    [[nodiscard]] QColor onPrimaryContainer() const { return c(dark() ? 0xFFE2DFFF : 0xFF140A5E); }
    [[nodiscard]] QColor surface() const { return c(dark() ? 0xFF1B1929 : 0xFFFBFAFF); }
    [[nodiscard]] QColor outline() const { return c(dark() ? 0xFF928F9F : 0xFF777586); }
    [[nodiscard]] QColor outlineVariant() const { return c(dark() ? 0xFF464554 : 0xFFC8C5D5); }

    // Gradients are QVariantLists of QColor so QML can read them as arrays; a new list is built on
    // each read.
    [[nodiscard]] static QVariantList headerGradient()
    {
        return {c(0xFF5B21B6), c(0xFF4F46E5), c(0xFF0369A1)};
    }
    [[nodiscard]] static QVariantList logoGradient()
    {
        return {c(0xFF6D28D9), c(0xFF4F46E5), c(0xFF0EA5E9)};
    }
    [[nodiscard]] static QVariantList playGradient()
    {
        return {c(0xFFDB2777), c(0xFFF97316), c(0xFFFBBF24)};
    }
    // The static getters do not depend on the mode, which is why their properties are CONSTANT.
    [[nodiscard]] static QColor logoInk() { return c(0xFF1E1B2E); }
    [[nodiscard]] static QColor logoAccent() { return c(0xFFFBBF24); }
    [[nodiscard]] QColor toastBack() const { return c(dark() ? 0xFFE6E1F5 : 0xFF2E2A44); }
    [[nodiscard]] QColor toastInk() const { return c(dark() ? 0xFF1E1B2E : 0xFFF2F0FA); }
    [[nodiscard]] QColor star() const { return c(dark() ? 0xFFF5A524 : 0xFFC27C0E); }
    [[nodiscard]] static QColor danger() { return c(0xFFDC2626); }
    [[nodiscard]] QColor dangerText() const { return c(dark() ? 0xFFF87171 : 0xFFDC2626); }
    [[nodiscard]] static QColor amber() { return c(0xFFD97706); }
    // The top byte is alpha: 0x40 is 64 of 255, about a quarter opacity, unlike the opaque 0xFF
    // words around it.
    [[nodiscard]] static QColor amberTrack() { return c(0x40D97806); }
    [[nodiscard]] static QColor green() { return c(0xFF15803D); }
    [[nodiscard]] static QColor sky() { return c(0xFF0284C7); }
    [[nodiscard]] static QColor pink() { return c(0xFFDB2777); }
    /// Text on a surface that stays light in both themes (a page of paper).
    [[nodiscard]] static QColor paperInk() { return c(0xFF1E1B2E); }
    [[nodiscard]] QColor accent() const { return c(dark() ? 0xFF5B54E8 : 0xFF4F46E5); }
    [[nodiscard]] QColor accentText() const { return c(dark() ? 0xFFA5A0FF : 0xFF4F46E5); }
    [[nodiscard]] QColor toastAction() const { return c(dark() ? 0xFF3730A3 : 0xFFC3C0FF); }
    // Both scrims are partly transparent. The dark theme's alpha of 0x99 (153) is higher than the
    // light theme's 0x66 (102).
    [[nodiscard]] QColor scrim() const { return c(dark() ? 0x99000000 : 0x66000000); }
    [[nodiscard]] QColor greenText() const { return c(dark() ? 0xFF22C55E : 0xFF15803D); }
    [[nodiscard]] QColor amberText() const { return c(dark() ? 0xFFF59E0B : 0xFFB45309); }
    [[nodiscard]] QColor skyText() const { return c(dark() ? 0xFF38BDF8 : 0xFF0369A1); }
    [[nodiscard]] QColor pinkText() const { return c(dark() ? 0xFFF472B6 : 0xFFBE185D); }

    // These are plain const members exposed through MEMBER ... CONSTANT, so QML can read them but
    // never write them.
    const int radiusBar = 2;
    const int radiusSmall = 8;
    const int radiusMedium = 10;
    const int radiusLarge = 14;
    const int radiusCard = 18;
    const int spacingTiny = 4;
    const int spacingSmall = 8;
    const int spacingMedium = 12;
    const int spacingLarge = 16;
    const int spacingWide = 20;
    const int fontCaption = 11;
    const int fontSmall = 12;
    const int fontBody = 14;
    const int fontSubtitle = 16;
    const int fontLead = 18;
    const int fontTitle = 20;
    const int fontHeadline = 24;

Q_SIGNALS:
    // The one notify signal for every mode-dependent property. It is emitted on a new mode and, in
    // system mode, on a new system darkness.
    void changed();

protected:
    // Installed on the application rather than on a window, so it sees ApplicationPaletteChange.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Takes a 0xAARRGGBB word with the alpha byte first, so words starting 0xFF are opaque.
    [[nodiscard]] static QColor c(quint32 argb) { return QColor::fromRgba(argb); }
    // Reads only the application palette and returns false when no QGuiApplication exists.
    [[nodiscard]] static bool systemIsDark();

    // Connected to AppSettings::changed only when settings were given at construction.
    void followSettings();

    // Not owned and may be null; without it, the mode stays system for the Theme's whole life.
    AppSettings *m_settings = nullptr;
    ThemeMode m_mode = ThemeMode::system;
    // Set at construction and compared on each palette event, so events that do not flip darkness
    // emit nothing.
    bool m_systemDark = false;
};

} // namespace tessarine
