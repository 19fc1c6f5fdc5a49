# shellcheck shell=bash
# Volumes for the wine table's rows that need one, sourced by
# wine_end_to_end.sh once `work` is set, a fresh one for each folder: FAT, an
# image made by mkfs.fat and mounted through FUSE (fusefat, as root); and
# small, a tmpfs of 4 MiB, the kernel's own file system, which fills to the
# page (as root). Fresh, because fusefat 0.1a loops for ever in a rename over
# a file rewritten in place (here the third such rename on one volume); should
# it loop all the same, the unmount kills it, and the call it held returns.
: "${work:?}"
PATH=$PATH:/usr/sbin:/sbin # mkfs.fat
fat_daemons=() fat_folders=() small_folders=()

# Mounts a fresh FAT image on FOLDER (made, empty); the daemon's pid is noted.
mount_fat() { # FOLDER
  local image
  image=$(mktemp "$work/fat-XXXXXX.img") && mkdir -p "$1" &&
    truncate -s 4M "$image" && mkfs.fat "$image" > /dev/null 2>&1 || return 1
  fusefat -f -o rw+ "$image" "$1" > /dev/null 2>&1 &
  fat_daemons+=($!) fat_folders+=("$1")
  for _ in $(seq 50); do
    mountpoint -q "$1" && return 0
    sleep 0.1
  done
  return 1
}

# Sets fat_lack to why no FAT volume can be had here, or to nothing: one is
# mounted (and unmounted) to find out.
# shellcheck disable=SC2034 # fat_lack is read by the table (wine_rows.sh)
check_fat_volumes() {
  local tool
  fat_lack=""
  for tool in fusefat:fusefat mkfs.fat:dosfstools fusermount:fuse mountpoint:util-linux; do
    command -v "${tool%%:*}" > /dev/null 2>&1 && continue
    fat_lack="they need the package ${tool#*:}"
    return
  done
  if [ ! -w /dev/fuse ]; then
    fat_lack="they need /dev/fuse (root)"
  elif ! mount_fat "$work/fat-trial"; then
    fat_lack="fusefat could not mount an image here"
  fi
  unmount_volumes
}

# FOLDER becomes a fresh FAT volume holding the files of FROM (no links: FAT has none).
fat_copy() { # FROM FOLDER
  mount_fat "$2" && cp -R "$1/." "$2/"
}

# FOLDER becomes a fresh small volume holding the files of FROM.
small_copy() { # FROM FOLDER
  mkdir -p "$2" && mount -t tmpfs -o size=4m,mode=0755 namefit-small "$2" && small_folders+=("$2") &&
    cp -R "$1/." "$2/"
}

# Sets small_lack to why no small volume can be had here, or to nothing.
# shellcheck disable=SC2034 # small_lack is read by the table (wine_rows.sh)
check_small_volumes() {
  small_lack=""
  mkdir -p "$work/small-empty"
  small_copy "$work/small-empty" "$work/small-trial" 2> /dev/null ||
    small_lack="no tmpfs can be mounted here (it needs root)"
  unmount_volumes
}

# A filler on the volume at FOLDER leaves BYTES free (whole units), for a new
# file to fill; false when it does not come out so. (A file fusefat makes
# through cp, or of whole units, takes a unit more than its bytes need.)
leave_room() { # FOLDER BYTES
  local free
  free=$(($(stat -f -c %a "$1") * $(stat -f -c %S "$1")))
  [ "$free" -gt "$2" ] && head -c $((free - $2 - 1)) /dev/zero > "$1/FILLER" &&
    [ $(($(stat -f -c %a "$1") * $(stat -f -c %S "$1"))) = "$2" ]
}

# Every volume unmounted and its daemon ended, a looping one too.
unmount_volumes() {
  local pid folder
  for folder in "${small_folders[@]}"; do umount "$folder" 2> /dev/null; done
  small_folders=()
  [ ${#fat_daemons[@]} -gt 0 ] || return 0
  kill "${fat_daemons[@]}" 2> /dev/null
  for _ in $(seq 10); do
    kill -0 "${fat_daemons[@]}" 2> /dev/null || break
    sleep 0.1
  done
  for pid in "${fat_daemons[@]}"; do kill -9 "$pid" 2> /dev/null; done
  for folder in "${fat_folders[@]}"; do fusermount -u -z "$folder" > /dev/null 2>&1; done
  fat_daemons=() fat_folders=()
}
