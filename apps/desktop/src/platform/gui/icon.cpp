/*
 * Decodes PNG bytes in memory through a GdkPixbuf loader and repacks the pixels, row by row
 * without padding, as four bytes each in the order A, R, G, B. A failed step leaves the result
 * empty.
 */
#include "platform/gui/icon.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace harbex_desktop::platform {

std::optional<TrayPixmap> decode_png(std::span<const unsigned char> png) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader)
        return std::nullopt;
    bool written = gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
                   gdk_pixbuf_loader_close(loader, nullptr);
    // The pixbuf belongs to the loader, so the loader is released only after the pixels are
    // copied.
    GdkPixbuf* pixbuf = written ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    std::optional<TrayPixmap> out;
    if (pixbuf && gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB &&
        gdk_pixbuf_get_bits_per_sample(pixbuf) == 8) {
        int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
        int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
        bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
        const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
        TrayPixmap map{w, h, {}};
        map.argb.reserve(static_cast<std::size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Rows may be padded, so y steps by stride, not by w * channels. Without alpha the
                // pixel counts as opaque (0xFF).
                const guchar* p = pixels + y * stride + x * channels;
                map.argb.push_back(alpha ? p[3] : 0xFF);
                map.argb.push_back(p[0]);
                map.argb.push_back(p[1]);
                map.argb.push_back(p[2]);
            }
        }
        out = std::move(map);
    }
    g_object_unref(loader);
    return out;
}

}  // namespace harbex_desktop::platform
