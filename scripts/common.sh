# Shared by the scripts in this folder. Sourcing it moves to the project's root.

cd "$(dirname "${BASH_SOURCE[0]}")/.."

jobs=${ZVEC_JOBS:-$(nproc)}

# install_packages NAME...: installs those of the Debian packages that are missing.
install_packages() {
  local missing=() package as_root=()
  for package in "$@"; do
    [[ $(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) == installed ]] || missing+=("$package")
  done
  ((${#missing[@]} > 0)) || return 0
  ((EUID == 0)) || as_root=(sudo)
  echo "Installing ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# build PRESET [TARGET...]: installs what the preset needs, configures it and builds it.
build() {
  local preset=$1
  shift
  install_packages g++ cmake ninja-build opencl-c-headers libgtest-dev libgmock-dev
  case $preset in
    asan | tsan) install_packages clang libclang-rt-dev llvm ;;
    arm64) install_packages g++-aarch64-linux-gnu qemu-user googletest ;;
  esac
  cmake --preset "$preset" --log-level=WARNING >/dev/null
  cmake --build --preset "$preset" --parallel "$jobs" ${1:+--target "$@"} -- --quiet
}
