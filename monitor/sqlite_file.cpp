#include "sqlite_file.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

namespace halvion {

namespace {
QAtomicInt connectionCounter;
}

SqliteFile::SqliteFile(QString what)
    : what_(std::move(what)),
      connection_(QStringLiteral("halvion-sqlite-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
}

SqliteFile::~SqliteFile()
{
    if (QSqlDatabase::contains(connection_)) {
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
    }
}

QString SqliteFile::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/monitor.sqlite");
}

bool SqliteFile::open(const QString &path, std::initializer_list<const char *> setup, int busyTimeoutMs, QString &error)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        error = QStringLiteral("The folder of the %1 cannot be made: %2").arg(what_, QFileInfo(path).absolutePath());
        return false;
    }
    QSqlDatabase db = QSqlDatabase::contains(connection_) ? QSqlDatabase::database(connection_, false)
                                                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    if (!db.isValid()) {
        error = QStringLiteral("SQLite is not available to Qt (the package libqt6sql6-sqlite is missing).");
        return false;
    }
    db.close();
    db.setDatabaseName(path);
    db.setConnectOptions(busyTimeoutMs > 0 ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs) : QString());
    if (!db.open()) {
        error = problemText(what_, path, db.lastError());
        return false;
    }
    QSqlQuery q(db);
    // A new file keeps the bookkeeping that lets the monitor's log give the space of
    // folded readings back a little at a time; on a file that has tables already this
    // changes nothing (its failure on a damaged file is the setup's to tell).
    q.exec(QStringLiteral("PRAGMA auto_vacuum=INCREMENTAL"));
    for (const char *sql : setup) {
        if (!q.exec(QLatin1String(sql))) {
            error = problemText(what_, path, q.lastError());
            db.close();
            return false;
        }
    }
    return true;
}

QString SqliteFile::problemText(const QString &what, const QString &path, const QSqlError &error)
{
    // SQLite's result codes: the primary code is the low byte of the extended one.
    const int code = error.nativeErrorCode().toInt() & 0xff;
    const QString file = QDir::toNativeSeparators(path);
    switch (code) {
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        return QStringLiteral("The %1 %2 is damaged and cannot be read (%3). Close Halvion and move the file "
                              "aside - keep it, nothing in it is deleted - and a new one is started.")
            .arg(what, file, error.text());
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return QStringLiteral("The %1 %2 is locked by another program (%3). Close the other program (another "
                              "Halvion, a database browser) and try again.")
            .arg(what, file, error.text());
    case 8:  // SQLITE_READONLY
    case 14: // SQLITE_CANTOPEN
        return QStringLiteral("The %1 %2 cannot be written: the file or its folder is read-only, or the folder "
                              "is missing (%3). Make the folder writable for you and try again.")
            .arg(what, file, error.text());
    case 13: // SQLITE_FULL
        return QStringLiteral("The disk that holds the %1 %2 is full (%3). Free some space on it; what is "
                              "already logged is kept.")
            .arg(what, file, error.text());
    default:
        return QStringLiteral("The %1 %2 is not usable: %3").arg(what, file, error.text());
    }
}

bool SqliteFile::isOpen() const
{
    return QSqlDatabase::contains(connection_) && QSqlDatabase::database(connection_, false).isOpen();
}

QSqlDatabase SqliteFile::database() const { return QSqlDatabase::database(connection_, false); }

} // namespace halvion
