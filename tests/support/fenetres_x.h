// The windows of a virtual X server, for the tests and benchmarks that link xcb.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

namespace toupie::test {

// The windows at the top of the server's tree that are mapped: with no window
// manager, the programs' own windows as they show.
inline std::vector<xcb_window_t> fenetres_visibles(xcb_connection_t* x) {
    std::vector<xcb_window_t> v;
    const xcb_screen_t* ecran = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    xcb_query_tree_reply_t* r = xcb_query_tree_reply(x, xcb_query_tree(x, ecran->root), nullptr);
    if (r == nullptr) return v;
    const xcb_window_t* f = xcb_query_tree_children(r);
    for (int k = 0; k < xcb_query_tree_children_length(r); ++k) {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, f[k]), nullptr);
        if (a != nullptr && a->map_state == XCB_MAP_STATE_VIEWABLE) v.push_back(f[k]);
        std::free(a);
    }
    std::free(r);
    return v;
}

} // namespace toupie::test
