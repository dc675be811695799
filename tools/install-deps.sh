#!/usr/bin/env bash
# Installs everything the viewer needs to build, run and be tested, on Debian 12 with apt.
# Non-interactive; when every package is already installed it returns at once.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config          # compilers and the build system
  libx11-dev libxext-dev libxtst-dev         # Xlib, its extensions, XTest for synthetic input in tests
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri # OpenGL, GLU, Mesa's llvmpipe renderer
  libegl-dev libegl-mesa0                    # EGL: the inspector's GL context without a display
  libxft-dev libfontconfig-dev fonts-wqy-microhei  # text drawing and a font with Chinese glyphs
  libjpeg-dev libpng-dev libstb-dev          # picture decoders for textures
  libgtest-dev libgmock-dev googletest libbenchmark-dev  # tests and benchmarks
  xvfb xauth                                 # a virtual X server for tests and headless runs
  clang libclang-rt-14-dev                   # the fuzzer build (libFuzzer, sanitizers)
  llvm                                       # llvm-profdata and llvm-cov: the fuzz targets' coverage
  assimp-testmodels                          # real 3DS models used by tests
  dpkg-dev lintian desktop-file-utils man-db file  # the Debian package: dpkg-shlibdeps, checks, man -l
  lib3ds-dev                                 # the C 3DS library, the load benchmark's yardstick
  libtinygltf-dev                            # the glTF 2.0 reader's parser (formats/gltf_reader.cpp)
  libassimp-dev                              # assimp, the load benchmark's yardstick for glTF, OBJ, STL, PLY
)

# Lists the packages that are not installed yet.
missing_packages() {
  local p status
  for p in "${PACKAGES[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
    [[ "$status" == ii* ]] || echo "$p"
  done
}

mapfile -t MISSING < <(missing_packages)
if [[ ${#MISSING[@]} -eq 0 ]]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=()
if [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null 2>&1; then SUDO=(sudo -n); else
    echo "install-deps: missing packages (${MISSING[*]}) and not root; run as root" >&2
    exit 1
  fi
fi

echo "install-deps: installing ${MISSING[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q </dev/null
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${MISSING[@]}" </dev/null

mapfile -t STILL < <(missing_packages)
if [[ ${#STILL[@]} -ne 0 ]]; then
  echo "install-deps: still missing after install: ${STILL[*]}" >&2
  exit 1
fi
echo "install-deps: done"
