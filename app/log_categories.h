// The programs' logging categories and the verbosity that turns them on: qrt.link (the driver
// chosen, the device opened and closed, new attempts to open it) and qrt.loader (time-outs of
// the loader's commands). Their lines go through Qt's message handler, on standard error.
#pragma once

#include <QLoggingCategory>

#include "base/link_log.h"

namespace qrt {

Q_DECLARE_LOGGING_CATEGORY(lcLink)
Q_DECLARE_LOGGING_CATEGORY(lcLoader)

// 0: warnings only (the default); 1 (-v): also the categories' info lines; 2 or more (-vv): also
// their debug lines. QT_LOGGING_RULES, when set, still has the last word, as Qt arranges.
void SetVerbosity(int level);

// The link's and the loader's log lines, through lcLink and lcLoader: Info as info lines,
// Detail as debug lines. They live for the whole process, as a link thread may outlive its
// owner.
LinkLog& LinkCategoryLog();
LinkLog& LoaderCategoryLog();

}  // namespace qrt
