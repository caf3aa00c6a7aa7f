// placeholder until the dataset layer lands
