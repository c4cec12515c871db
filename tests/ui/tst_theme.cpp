// Every text or icon colour of the theme against the surfaces it is drawn on, in both themes,
// meets WCAG AA: 4.5:1 for text, 3:1 for large text and icons.

#include "uitest.h"

#include <QTest>
#include <cmath>

using namespace tessarine;

namespace {
// Relative luminance, from 0 for black to 1 for white: each sRGB channel is linearised, then
// weighted by how bright it looks, green most and blue least.
double luminance(const QColor &color)
{
    // Channels at or below 0.03928 lie on the linear part of the sRGB curve and the rest on the
    // power curve, so a channel of 0.5 becomes ((0.5 + 0.055) / 1.055)^2.4, about 0.214.
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF())
        + 0.0722 * channel(color.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour always goes on top, so the ratio is at least 1 whichever argument is the
    // ink; white on black gives 1.05 / 0.05 = 21, and mid-grey 0.5 on white gives 1.05 / 0.264,
    // about 3.98, enough for icons but not for text.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Names a colour as a Theme property, as the literal white, or as one element of a list property
// written like headerGradient[1]; an unknown name or an index past the list's end yields an
// invalid QColor, which pairsReadWell reports.
QColor colorOf(const Theme &theme, const char *name)
{
    // Checked before any property lookup, so white always means pure white, never a theme property
    // of that name.
    if (QByteArray(name) == "white")
        return Qt::white;
    const QByteArray text(name);
    const int bracket = text.indexOf('[');
    if (bracket < 0)
        return theme.property(name).value<QColor>();
    const QVariantList list = theme.property(text.left(bracket).constData()).toList();
    // For headerGradient[2], left(bracket) gives the property name, and mid skips past the bracket
    // to leave 2], which chopped(1) trims to 2.
    return list.value(text.mid(bracket + 1).chopped(1).toInt()).value<QColor>();
}
} // namespace

class TestTheme : public QObject
{
    Q_OBJECT

    std::unique_ptr<UiTestEnvironment> m_env;

private Q_SLOTS:
    void initTestCase() { m_env = std::make_unique<UiTestEnvironment>(); }

    void pairsReadWell_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("ink");
        QTest::addColumn<QByteArray>("surface");
        QTest::addColumn<double>("needed");
        // ink, surface, the ratio its use needs
        const struct
        {
            const char *ink, *surface;
            double needed;
        } pairs[] = {
            {"ink", "background", 4.5},
            {"ink", "card", 4.5},
            {"ink", "cardAlt", 4.5},
            {"ink", "panel", 4.5},
            {"inkSoft", "background", 4.5},
            {"inkSoft", "card", 4.5},
            {"inkSoft", "cardAlt", 4.5},
            {"letter", "cell", 4.5},
            {"onPrimary", "primary", 4.5},
            {"onPrimaryContainer", "primaryContainer", 4.5},
            {"white", "accent", 4.5},
            {"accent", "background", 3},
            {"accent", "card", 3},
            {"accentText", "background", 4.5},
            {"accentText", "card", 4.5},
            {"accentText", "surface", 4.5},
            {"primary", "background", 3},
            {"toastInk", "toastBack", 4.5},
            {"toastAction", "toastBack", 4.5},
            {"white", "green", 4.5},
            {"greenText", "card", 4.5},
            {"amberText", "card", 4.5},
            {"skyText", "card", 4.5},
            {"pinkText", "card", 4.5},
            {"dangerText", "card", 4.5},
            {"danger", "card", 3},
            {"star", "cardAlt", 3},
            {"white", "headerGradient[0]", 4.5},
            {"white", "headerGradient[1]", 4.5},
            {"white", "headerGradient[2]", 4.5},
            {"paperInk", "white", 4.5},
        };
        for (const char *mode : {"light", "dark"}) {
            for (const auto &p : pairs) {
                // Each of the 31 pairs is added once per mode, 62 rows named like light: ink on
                // background.
                QTest::addRow("%s: %s on %s", mode, p.ink, p.surface)
                    << QString::fromLatin1(mode) << QByteArray(p.ink) << QByteArray(p.surface)
                    << p.needed;
            }
        }
    }

    void pairsReadWell()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, ink);
        QFETCH(QByteArray, surface);
        QFETCH(double, needed);
        // Switched first so both colours below are the ones of this mode.
        m_env->settings->setThemeMode(mode);
        const QColor a = colorOf(*m_env->theme, ink.constData());
        const QColor b = colorOf(*m_env->theme, surface.constData());
        QVERIFY2(a.isValid() && b.isValid(), "no such colour in the theme");
        const double ratio = contrast(a, b);
        QVERIFY2(ratio >= needed,
                 qPrintable(QStringLiteral("%1 on %2: %3:1, needs %4:1")
                                .arg(a.name(), b.name())
                                .arg(ratio, 0, 'f', 2)
                                .arg(needed)));
    }

    // Behind a dialog the screen gets darker, never lighter.
    void scrimDarkens()
    {
        for (const char *mode : {"light", "dark"}) {
            m_env->settings->setThemeMode(QString::fromLatin1(mode));
            const QColor scrim = m_env->theme->scrim();
            QCOMPARE(scrim.red() + scrim.green() + scrim.blue(), 0);
            QVERIFY(scrim.alpha() > 0);
        }
    }
};

TESSARINE_UI_TEST_MAIN(TestTheme)
#include "tst_theme.moc"
