#pragma once

#include <QByteArray>
#include <QUrl>

// Where the result page comes from and what it may load. The page is served from memory under a
// scheme of our own, so it is no local file and the web engine gives it no access to files; images
// reach it inlined as data addresses. Anything else it asks for, a file next to the result, a
// file elsewhere or a web address, is refused, so the page never shows a file that the image
// inliner refused.
namespace quillmot::ResultPageAccess {

inline constexpr char schemeName[] = "quillmot-result";

// The page's own address (its base for relative references).
QUrl pageURL();
// True for the page's own address, and for data and blob addresses (inlined images, the
// page's own objects).
bool mayLoad(const QUrl &url);

} // namespace quillmot::ResultPageAccess
