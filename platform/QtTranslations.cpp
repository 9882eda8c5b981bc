#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>
#include <optional>

namespace platform {

namespace {

// The installed catalogue; the application only keeps a pointer to it.
std::unique_ptr<QTranslator>& Installed()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

// The default locale before ours, while ours is set.
std::optional<QLocale>& Replaced()
{
    static std::optional<QLocale> locale;
    return locale;
}

} // namespace

std::string QtTranslationsFile()
{
    return (QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ja.qm")).toStdString();
}

bool InstallQtTranslations()
{
    // QMimeType::comment() picks its translation by the default locale (QLocale().name()).
    if (!Replaced()) {
        Replaced() = QLocale();
        QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    }
    if (Installed()) return true;
    if (!QCoreApplication::instance()) return false;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return false;
    if (!QCoreApplication::installTranslator(translator.get())) return false;
    Installed() = std::move(translator);
    return true;
}

void RemoveQtTranslations()
{
    if (Replaced()) {
        QLocale::setDefault(*Replaced());
        Replaced().reset();
    }
    if (!Installed()) return;
    QCoreApplication::removeTranslator(Installed().get());
    Installed().reset();
}

} // namespace platform
