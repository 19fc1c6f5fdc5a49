# shellcheck shell=bash
# The hard disks of the booted DOS sessions: a 32 MB image with one FAT16
# partition from sector 63, filled from a folder; and where a file's sectors
# lie, so that qemu's blkdebug can fail them. mtools reach the partition as
# IMAGE@@32256 (sector 63).
partition_offset=32256

# Little-endian bytes as printf escapes.
le32() { # NUMBER
  printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255))
}

# FreeDOS takes a partition of type 0Eh (FAT16, LBA) and mkfs.fat's boot
# sector as it is.
freedos_disk() { # IMAGE FOLDER LABEL
  local sectors=65536
  truncate -s $((sectors * 512)) "$1"
  # shellcheck disable=SC2059
  printf "\\x80\\x01\\x01\\x00\\x0e\\xfe\\xff\\xff$(le32 63)$(le32 $((sectors - 63)))" |
    dd of="$1" bs=1 seek=446 conv=notrunc status=none
  printf '\x55\xaa' | dd of="$1" bs=1 seek=510 conv=notrunc status=none
  mkfs.fat -F 16 -h 63 --offset 63 -n "$3" "$1" $(((sectors - 63) / 2)) > /dev/null &&
    mcopy -s -i "$1@@$partition_offset" "$2"/* ::/
}

# A little-endian field of the partition's boot sector.
field() { # IMAGE OFFSET BYTES
  od -A n -t u"$3" -j $((partition_offset + $2)) -N "$3" "$1" | tr -d ' '
}
# The partition's first data sector (cluster 2), counted from the disk's start.
first_data_sector() { # IMAGE
  local reserved fats per_fat root_entries
  reserved=$(field "$1" 14 2) fats=$(field "$1" 16 1) root_entries=$(field "$1" 17 2) per_fat=$(field "$1" 22 2)
  echo $((partition_offset / 512 + reserved + fats * per_fat + root_entries * 32 / 512))
}
# The image's sectors that hold a file, one a line.
sectors_of() { # IMAGE DOS_PATH
  local per_cluster first_data range
  per_cluster=$(field "$1" 13 1) first_data=$(first_data_sector "$1")
  for range in $(mshowfat -i "$1@@$partition_offset" "::$2" | grep -o '<[0-9-]*>' | tr -d '<>'); do
    seq $((first_data + (${range%-*} - 2) * per_cluster)) $((first_data + (${range#*-} - 1) * per_cluster - 1))
  done
}
# The first sector of each of the first free clusters, after every file of the image.
free_sectors() { # IMAGE COUNT
  local per_cluster first_data last
  per_cluster=$(field "$1" 13 1) first_data=$(first_data_sector "$1")
  last=$(mdir -/ -b -i "$1@@$partition_offset" :: |
    while read -r path; do mshowfat -i "$1@@$partition_offset" "$path"; done |
    grep -o '[0-9]*>' | tr -d '>' | sort -n | tail -1)
  seq $((first_data + (last - 1) * per_cluster)) "$per_cluster" $((first_data + (last + $2 - 2) * per_cluster))
}
# One rule of a blkdebug file: the sector fails with EIO.
blkdebug_rule() { # EVENT SECTOR
  printf '[inject-error]\nevent = "%s"\nerrno = "5"\nsector = "%s"\n\n' "$1" "$2"
}

# MS-DOS 4.00 takes a partition of type 04h (FAT16 below 32 MB) and from its
# boot sector only the cluster size, the root entries and the FAT's size: it
# addresses the disk by the BIOS's geometry (16 heads, 63 sectors: 65
# cylinders here), after one reserved sector, and trusts the boot sector
# only under an OEM name of its own.
msdos4_disk() { # IMAGE FOLDER LABEL
  local sectors=$((65 * 16 * 63))
  truncate -s $((sectors * 512)) "$1"
  # From cylinder 0, head 1, sector 1 to cylinder 64, head 15, sector 63.
  # shellcheck disable=SC2059
  printf "\\x80\\x01\\x01\\x00\\x04\\x0f\\x3f\\x40$(le32 63)$(le32 $((sectors - 63)))" |
    dd of="$1" bs=1 seek=446 conv=notrunc status=none
  printf '\x55\xaa' | dd of="$1" bs=1 seek=510 conv=notrunc status=none
  mkfs.fat -F 16 -a -R 1 -g 16/63 -h 63 --offset 63 -n "$3" "$1" $(((sectors - 63) / 2)) > /dev/null &&
    printf 'MSDOS4.0' | dd of="$1" bs=1 seek=$((partition_offset + 3)) conv=notrunc status=none &&
    mcopy -s -i "$1@@$partition_offset" "$2"/* ::/
}
