#include "util/ui_texts.h"

#include "l10n/app_localizations.h"

namespace uiText {
namespace {
const AppLocalizations& t() { return AppLocalizations::current(); }
} // namespace
QString ok() { return t().ok(); }
QString close() { return t().close(); }
QString connecting() { return t().connecting(); }
QString notice() { return t().notice(); }
QString applicationLog() { return t().applicationLog(); }
QString warning() { return t().warning(); }
QString proceed() { return t().proceed(); }
QString runInBackgroundNotice() { return t().runInBackgroundNotice(); }
QString appRunningInBackgroundTitle() { return t().appRunningInBackgroundTitle(); }
} // namespace uiText
