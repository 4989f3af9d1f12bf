"""What the seed scripts share: writing their seeds into the corpus folder."""
import sys


def write_seeds(seeds, default_folder):
    """Writes each seed (name: bytes) into the folder named on the command
    line, else into default_folder, and prints its size."""
    folder = sys.argv[1] if len(sys.argv) > 1 else default_folder
    for name, data in seeds.items():
        with open(f"{folder}/{name}", "wb") as f:
            f.write(data)
        print(name, len(data))
