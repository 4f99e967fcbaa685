#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the benchmarks need; with --fuzz also
# clang and its libFuzzer runtime, which only scripts/fuzz.sh needs.
# Safe to run again; prints nothing when everything is already present.
#   scripts/install-deps.sh [--fuzz]
set -euo pipefail

packages=(
  # build
  cmake ninja-build ccache pkg-config g++ git lld
  # libraries
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev libutfcpp-dev uuid-dev libfmt-dev libspdlog-dev
  zlib1g-dev libssl-dev
  libopencv-core-dev libopencv-imgproc-dev libopencv-imgcodecs-dev
  libopencv-calib3d-dev libopencv-features2d-dev libopencv-flann-dev
  libjsoncpp-dev rapidjson-dev nlohmann-json3-dev libtinyxml2-dev librapidxml-dev
  libeasyloggingpp-dev libnanomsg-dev
  libjpeg62-turbo-dev libturbojpeg0-dev libpng-dev libtiff-dev libgif-dev libwebp-dev libopenjp2-7-dev
  nodejs
  # independent tools the tests compare against
  python3 python3-pil python3-olefile python3-convertdate python3-icu python3-numpy python3-scipy python3-shapely python3-cbor2 python3-xmltodict python3-skimage ffmpeg
  nanomsg-utils nng-utils imagemagick libjpeg-turbo-progs webp libtiff-tools libopenjp2-tools
  gifsicle pngcheck libgsf-bin zip unzip openssl locales locales-all util-linux procps
  file binutils xxd libxml2-utils
)

# The fuzzing build: clang, and libclang-rt-14-dev for libFuzzer's runtime (libclang_rt.fuzzer).
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi

# Node's C headers come with nodesource's nodejs; Debian ships them in libnode-dev.
if [ ! -f /usr/include/node/node_api.h ]; then
  packages+=(libnode-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Locales used by the language-dependent text tests.
locales=(en_US.UTF-8 ru_RU.UTF-8 tr_TR.UTF-8 de_DE.UTF-8 vi_VN.UTF-8 az_AZ.UTF-8 lt_LT.UTF-8 uk_UA.UTF-8)
have=$(locale -a 2>/dev/null | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/')
need_gen=0
for l in "${locales[@]}"; do
  norm=$(echo "$l" | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/')
  if ! grep -qx "$norm" <<<"$have"; then
    need_gen=1
    if ! grep -q "^${l} UTF-8" /etc/locale.gen 2>/dev/null; then
      echo "${l} UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
    fi
  fi
done
if [ "$need_gen" -eq 1 ]; then
  $SUDO locale-gen >/dev/null
fi
