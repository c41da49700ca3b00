#pragma once

#include "bytefinder.h"

#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <functional>

// Searches one file's raw bytes, block by block, without decoding it: each line that
// holds a match is reported once, with the offset of its first match and the line's
// bytes (at most LineIndex::MaxLineBytes either side of the match).
namespace FileSearch {
constexpr qsizetype BlockBytes = 4 << 20; // bytes read at a time

// Returns false to end the search there.
using Found = std::function<bool(qint64 offset, QByteArrayView line)>;
using Progress = std::function<void(qint64 searched)>; // bytes of this file searched so far

enum class End { Done, Stopped, Failed };

// Reads the file to its end as it is at the time; `stop` is looked at between
// blocks and between matches. Stopped also when `found` asked for it; Failed leaves
// the reason in *why.
End search(const QString &path, const ByteFinder &finder, const std::atomic_bool &stop, const Found &found,
           const Progress &progress, QString *why);
}
