// The console record.
#include "textio/console.h"

#include "textio/line_output.h"

namespace textio {

LineFile Console = {};

void openConsole() {
  bindFile(Console, TextView{nullptr, 0});
  openForWriting(Console);
}

}  // namespace textio
