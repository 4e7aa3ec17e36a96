#pragma once
// Stepping the developer console through the registered console pages.
namespace Ro3 {

class ConsolePage;

// The first page when none is current, else the next one; after the last page
// none is current (which closes the console). A current page that is not
// registered stays current. Returns the new current page.
ConsolePage* CycleConsolePage();

} // namespace Ro3
