/*
 * Builds the shared parts of the small dialogs (font, window frame, buttons, message label) and
 * turns typed text into numbers. NumericValue reads the text and WholeNumber rounds a double to 32
 * bits; both answer nullopt instead of reporting an error.
 */
#include "FormCommon.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QString>

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

namespace kvform {

QFont GothicFont(double points)
{
    static const QString kFace = QString::fromUtf8("ＭＳ ゴシック");
    // The static's initialiser registers the substitution once, on the first call, before a font
    // is made from the face.
    static const bool substituted = [] {
        QFont::insertSubstitution(kFace, QStringLiteral("IPAGothic"));
        return true;
    }();
    (void)substituted;
    QFont f(kFace);
    f.setPointSizeF(points);
    f.setStyleHint(QFont::TypeWriter);
    return f;
}

void SetUpSmallDialog(QDialog* dialog, const QString& objectName)
{
    dialog->setObjectName(objectName);
    // CustomizeWindowHint drops the default title bar buttons, so only the hints named here apply.
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    dialog->setFont(GothicFont(9));
}

QPushButton* DialogButton(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setFixedSize(88, 26);
    b->setAutoDefault(false);
    return b;
}

QLabel* MessageLabel(const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// The stretch comes first and pushes the buttons right. The row has no parent until the caller
// adds it to a layout.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton* b : buttons) row->addWidget(b);
    return row;
}

// Checks the form by hand before converting, because from_chars alone would also take "inf" and
// "nan" and stop quietly at trailing text. " +1.5e3 " gives 1500.
std::optional<double> NumericValue(std::string_view text)
{
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    const std::string_view t = text.substr(b, e - b);
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t digits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(t[i]))) ++digits;
        else if (t[i] == '.' && !point) point = true;
        else break;
    }
    // Digits may stand on either side of the point, so "1." and ".5" pass but "." fails. This also
    // ensures that t[0] exists below.
    if (digits == 0) return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++expDigits;
        // An exponent mark needs digits after it: "1e" and "1e+" are refused.
        if (expDigits == 0) return std::nullopt;
    }
    if (i != t.size()) return std::nullopt;
    // from_chars, unlike strtod, never takes the decimal point from the locale; it takes no "+".
    const std::string_view u = t[0] == '+' ? t.substr(1) : t;
    double v = 0;
    const auto res = std::from_chars(u.data(), u.data() + u.size(), v);
    // A well-formed number can still be too large for a double, as "1e999" is.
    if (res.ec != std::errc() || res.ptr != u.data() + u.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<int32_t> WholeNumber(double value)
{
    if (!std::isfinite(value)) return std::nullopt;
    // Halves go to the even number in the default rounding mode: 2.5 gives 2, 3.5 gives 4. The
    // range is tested after rounding, so 2147483647.4 fits and 2147483647.5 does not.
    const double r = std::nearbyint(value);
    if (r < -2147483648.0 || r > 2147483647.0) return std::nullopt;
    return static_cast<int32_t>(r);
}

} // namespace kvform
