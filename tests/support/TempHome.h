#pragma once

#include <sys/types.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <optional>

namespace quillmot::test {

// Points HOME and the XDG folders at a fresh temporary folder for one test, and restores
// them afterwards, so that no test reads or writes the real home.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    QString path() const { return m_dir.path(); }
    QString documents() const { return path() + QStringLiteral("/Documents"); }
    // "<home>/<relative>", with the parent folders created.
    QString file(const QString &relative) const;

private:
    QTemporaryDir m_dir;
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
};

// A fixture that gives each test its own home.
class TempHomeTest : public ::testing::Test {
protected:
    TempHome home;
};

// Writes `contents` to `path`, creating folders; fails the test on error.
void writeFile(const QString &path, const QByteArray &contents);
QByteArray readFile(const QString &path);
// The permission bits of `path` itself (not of a link's target), or mode_t(-1) when it cannot be read.
mode_t permissionsOf(const QString &path);

} // namespace quillmot::test
