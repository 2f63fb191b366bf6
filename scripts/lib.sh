# Shared by the scripts in this folder: installs Debian packages that are
# missing (adding their architectures to dpkg where needed), and nothing else.

# ensure_packages NAME[:ARCH]...: installs those of NAME... that are not
# installed. A package of another architecture (wine32:i386) has that
# architecture added to dpkg first.
ensure_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  local architectures=()
  for package in "${missing[@]}"; do
    case $package in *:*) architectures+=("${package##*:}") ;; esac
  done
  [ ${#architectures[@]} -eq 0 ] || ensure_architectures "${architectures[@]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
}

# ensure_architectures ARCH...: lets dpkg and apt handle packages of the
# Debian architectures ARCH... (arm64, i386, ...) beside this machine's own,
# so that NAME:ARCH can be installed with ensure_packages or fetched with
# apt-get download.
ensure_architectures() {
  local known added=0 architecture
  known=" $(dpkg --print-architecture) $(dpkg --print-foreign-architectures | tr '\n' ' ') "
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  for architecture in "$@"; do
    case $known in *" $architecture "*) continue ;; esac
    echo "Adding the architecture $architecture"
    "${sudo[@]}" dpkg --add-architecture "$architecture"
    added=1
  done
  [ "$added" -eq 0 ] || "${sudo[@]}" apt-get update -qq
}

# download_package NAME:ARCH FOLDER: downloads Debian's package NAME of the
# architecture ARCH into FOLDER (kept there; FOLDER/download.log says how),
# unless a NAME_*_ARCH.deb is there already.
download_package() {
  local package=${1%%:*} architecture=${1##*:} folder=$2
  local found=("$folder/${package}_"*"_$architecture.deb")
  [ ! -e "${found[0]}" ] || return 0
  mkdir -p "$folder"
  # apt-get download warns that the user _apt cannot write here, and
  # downloads anyway. Package lists older than the archive name files that
  # are gone: then once more after an update.
  if ! (cd "$folder" && apt-get download -q "$1" >download.log 2>&1); then
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    (cd "$folder" && apt-get download -q "$1" >download.log 2>&1) || return 1
  fi
  found=("$folder/${package}_"*"_$architecture.deb")
  [ -e "${found[0]}" ]
}
