int korvelPlaceholder() { return 1; }
