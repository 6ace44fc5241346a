#include "PartList.h"

#include "CliOptions.h"
#include "part/PartList.h"

namespace cli {

const part::Part& partNamed(const QString& name)
{
    if (const part::Part* p = part::findPart(name.toStdString()))
        return *p;
    throw UsageError{QStringLiteral("unknown part \"") + name + QStringLiteral("\": known parts: ")
                     + QString::fromStdString(part::knownNames())};
}

}  // namespace cli
