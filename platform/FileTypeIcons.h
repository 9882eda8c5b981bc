// What the desktop tells about the look of file types: the icon names the MIME database gives a
// type, the user's icon theme (with hicolor, every theme's fallback, behind it) and the icon and
// Exec line of a type's default application. Icon files named by a path are read through the
// one regular-file opener and decoded from memory.
#pragma once

#include <QImage>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The type's own icon name and its generic one; both "" for a type the database does not know.
struct MimeIconNames {
    std::string icon;
    std::string generic;
};
MimeIconNames MimeTypeIconNames(std::string_view mimeType);

// Whether the icon theme holds an icon of that name.
bool HasThemeIcon(std::string_view name);
// The theme's icon drawn at size × size (ARGB32); a null image when the theme lacks it or its
// picture cannot be read.
QImage ThemeIconImage(std::string_view name, int32_t size);

// The bytes of an icon file at a host path; false when it is no regular file, cannot be read or
// is larger than an icon file can sensibly be (16 MiB).
bool ReadIconFile(const std::string& hostPath, QByteArray& bytes);

// The type's default application as the MIME-apps files name it (the type's own, else that of a
// type it is a kind of): its Exec value, string escapes undone, and its Icon value.
struct TypeApplication {
    std::string exec;
    std::string icon;
};
std::optional<TypeApplication> DefaultApplicationOfType(std::string_view mimeType);

} // namespace platform
