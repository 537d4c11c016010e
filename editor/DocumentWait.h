// The document wait: hand events to the loop until the browser's page has loaded.
#pragma once

namespace pagewell {

class WebBrowser;

// Returns once the browser's ready state is complete; there is no time-out. Other handlers run
// inside. Throws BrowserError when the browser is destroyed meanwhile.
void DocumentWait(WebBrowser& browser);

}  // namespace pagewell
