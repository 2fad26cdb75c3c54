order form (demo)
