#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks for building and testing tarnwick.
# Does nothing when everything is already there.
set -euo pipefail

packages=(cmake ninja-build g++ libgtest-dev libgmp-dev libbenchmark-dev zlib1g-dev nlohmann-json3-dev nim clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
