/*
 * Notes close requests for the header's wait templates, sparing them the application include.
 */
#include "platform/display/WorkerWait.h"

#include "platform/app/Application.h"

namespace display {

void WorkerWait::betweenSlices() {
    app::Application::noteCloseRequests();
}

} // namespace display
