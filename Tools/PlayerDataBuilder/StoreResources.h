#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The more-games store's bundle resources: its offline page ("offline.html",
// from Data/ReferralStore) and its close button ("wqk_close_button.png", a
// white cross on a dark disc, drawn here), written beside Info.plist.
bool WriteStoreResources(const char* outFolder);

// The close button's picture: `size` pixels square, RGBA8 rows top first.
std::vector<uint8_t> DrawCloseButton(int size);
// The picture as PNG bytes; false when libpng refuses it.
bool EncodePng(const std::vector<uint8_t>& rgba, int width, int height, std::string& out);
