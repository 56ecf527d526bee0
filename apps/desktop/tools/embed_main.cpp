// harbex-embed-web DIST OUTPUT.cpp [DEPFILE]: writes the asset table of the web build in DIST.
// The output is rewritten only when its content changes, so an unchanged web build costs no
// recompilation. A DIST without index.html gives an empty table.

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "tools/embed_assets.hpp"

namespace {

bool write_if_changed(const std::string& path, const std::string& content) {
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (old == content)
                return true;
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    namespace embed = harbex_desktop::web_embed;
    if (argc < 3 || argc > 4) {
        std::cerr << "用法: harbex-embed-web <web 构建目录> <输出 .cpp> [依赖文件]\n";
        return 2;
    }
    const std::filesystem::path dist = std::filesystem::absolute(argv[1]).lexically_normal();
    auto build = embed::embed_folder(dist);
    if (!build) {
        std::cerr << "嵌入网页资源失败：" << build.error() << "\n";
        return 1;
    }
    if (build->files.empty()) {
        std::cerr << "没有找到网页构建 " << (dist / "index.html").string() << "，嵌入空资源表\n";
    }
    if (!write_if_changed(argv[2], embed::render_source(*build, dist.string()))) {
        std::cerr << "无法写入 " << argv[2] << "\n";
        return 1;
    }
    if (argc == 4) {
        const auto output = std::filesystem::absolute(argv[2]);
        if (!write_if_changed(argv[3], embed::render_depfile(output, *build))) {
            std::cerr << "无法写入 " << argv[3] << "\n";
            return 1;
        }
    }
    return 0;
}
