#include "FormCommon.h"

#include <QString>

namespace kvform {

QFont GothicFont(double points)
{
    static const QString kFace = QString::fromUtf8("ＭＳ ゴシック");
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

} // namespace kvform
