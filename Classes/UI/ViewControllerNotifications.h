#pragma once

// The notifications the controllers post with the root view controller as
// object (each name's text is the name). In a unit of their own, so their
// listeners link without the controllers.
extern const char* const kKemraViewWillAppear;
extern const char* const kKemraViewDidAppear;
extern const char* const kKemraViewWillDisappear;
extern const char* const kKemraViewDidDisappear;
extern const char* const kKemraViewDidLayoutSubviews;
extern const char* const kKemraInterfaceWillChangeOrientation;
extern const char* const kKemraInterfaceDidChangeOrientation;
